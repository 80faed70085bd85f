import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// The six family tabs in a horizontal rail. Signed in, the rail fades at an
// edge beyond which tabs are hidden and offers the more-tabs button, which
// scrolls the last tab into view; signed out it is a plain scrolling row.
// The tabs are the radio buttons of the group "Категории".
RowLayout {
    id: rail

    required property CatalogueViewModel catalogue
    // Signed-out form: scroll indicator, no fading, no more-tabs button.
    property bool plain: false
    readonly property bool mirrored: LayoutMirroring.enabled

    spacing: 10
    Layout.fillWidth: true

    Item {
        id: viewport
        Layout.fillWidth: true
        Layout.preferredHeight: tabs.height + (rail.plain ? 8 : 0)
        // The rail reaches 8 pt beyond the page at its leading side (both
        // sides in the plain form).
        Layout.leftMargin: rail.plain || !rail.mirrored ? -8 : 0
        Layout.rightMargin: rail.plain || rail.mirrored ? -8 : 0

        // Always on: switching a layer while its item is resized crashes
        // Qt 6.4; the fade is zero while no tab is hidden.
        layer.enabled: !rail.plain
        layer.effect: ShaderEffect {
            readonly property real stop: rail.catalogue.railFade(viewport.width)
            readonly property real fadeLeft: rail.catalogue.railHiddenLeft ? 1 : 0
            readonly property real fadeRight: rail.catalogue.railHiddenRight ? 1 : 0
            fragmentShader: "qrc:/qt/qml/Wallet/features/catalogue/shaders/railfade.frag.qsb"
        }

        Flickable {
            id: flick
            objectName: "familyRail"
            anchors.fill: parent
            contentWidth: tabs.width
            contentHeight: tabs.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            // A tab reached with the keyboard stays clear of the faded edges.
            KeyboardFocus.inset: 24
            Accessible.role: Accessible.Grouping
            Accessible.name: L.t("Категории")
            // Right to left, the rail starts at its right end.
            property bool atStart: true
            readonly property real overflow: Math.max(0, contentWidth - width)
            onOverflowChanged: if (atStart) contentX = rail.mirrored ? overflow : 0
            onMovementStarted: atStart = false
            onContentXChanged: rail.report()
            onWidthChanged: rail.report()
            onContentWidthChanged: rail.report()

            T.ScrollIndicator.horizontal: T.ScrollIndicator {
                id: indicator
                visible: rail.plain
                padding: 1
                contentItem: Rectangle {
                    implicitWidth: 4
                    implicitHeight: 4
                    radius: 2
                    color: Theme.fade(Theme.ink, 0.35)
                    opacity: indicator.active || flick.overflow > 0 ? 1 : 0
                }
            }

            NumberAnimation {
                id: scrollToEnd
                target: flick
                property: "contentX"
                duration: 250
                easing.type: Easing.OutQuad
            }

            Row {
                id: tabs
                padding: 8
                spacing: 10
                Repeater {
                    model: rail.catalogue.families
                    delegate: CatalogueTabButton {
                        required property var modelData
                        objectName: "familyTab-" + modelData.id
                        text: L.t(modelData.title)
                        selected: rail.catalogue.family === modelData.id
                        onClicked: rail.catalogue.selectFamily(modelData.id)
                        onActiveFocusChanged: if (activeFocus) flick.atStart = false
                    }
                }
            }
        }
    }

    SecondaryButton {
        id: moreTabs
        objectName: "moreTabs"
        visible: !rail.plain && rail.catalogue.showMoreTabs
        symbol: rail.catalogue.moreTabsSymbol
        Accessible.name: L.t("Другие категории")
        onClicked: {
            rail.catalogue.noteMoreTabsUsed()
            flick.atStart = false
            // The last tab to the trailing edge.
            const end = rail.mirrored ? 0 : flick.overflow
            if (Motion.reduceMotion) {
                flick.contentX = end
            } else {
                scrollToEnd.to = end
                scrollToEnd.restart()
            }
        }

        // A gentle pulse until the rail has been moved this way.
        SequentialAnimation on scale {
            running: moreTabs.visible && rail.catalogue.moreTabsPulsing
            loops: Animation.Infinite
            alwaysRunToEnd: true
            NumberAnimation { from: 1; to: 1.08; duration: 600; easing.type: Easing.InOutSine }
            NumberAnimation { from: 1.08; to: 1; duration: 600; easing.type: Easing.InOutSine }
        }
    }

    function report() {
        rail.catalogue.updateRail(flick.contentWidth, flick.width, flick.contentX)
    }
}
