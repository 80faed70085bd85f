import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// The brand chips: "Все", then one chip per brand of the loaded list, in a
// lazily made horizontal list. Where chips run past an edge the list fades
// out there and a round arrow button (a Tab stop while it shows) scrolls it
// by most of its width; a chip that takes the keyboard focus scrolls into
// view clear of the fades. The chips are the radio buttons of the group
// "Бренды".
Item {
    id: root

    required property CatalogueViewModel catalogue
    readonly property alias list: rail

    implicitHeight: 44 + 8 + 6
    Layout.fillWidth: true
    Layout.preferredHeight: implicitHeight

    // Scrolls towards the start (-1) or the end (1) of the reading order by
    // most of the list's width; a mirrored list reads from the right.
    function page(step) {
        const by = Math.max(120, rail.width - 120) * step * (LayoutMirroring.enabled ? -1 : 1)
        const last = rail.originX + Math.max(0, rail.contentWidth - rail.width)
        rail.contentX = Math.max(rail.originX, Math.min(last, rail.contentX + by))
    }

    ListView {
        id: rail
        objectName: "brandRail"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 8
        topMargin: 4
        bottomMargin: 4
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        KeyboardFocus.inset: 120
        Accessible.role: Accessible.Grouping
        Accessible.name: L.t("Бренды")
        Behavior on contentX {
            enabled: !Motion.reduceMotion && !rail.moving
            NumberAnimation { duration: 220 }
        }

        // "*" stands for every brand.
        model: ["*"].concat(root.catalogue.brands)

        delegate: CatalogueTabButton {
            required property string modelData
            required property int index
            objectName: "brandChip-" + index
            KeyboardFocus.order: index
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: modelData === "*" ? L.t("Все") : modelData
            selected: root.catalogue.brand === modelData
            onClicked: root.catalogue.selectBrand(modelData)
        }

        T.ScrollIndicator.horizontal: T.ScrollIndicator {
            padding: 1
            contentItem: Rectangle {
                implicitWidth: 4
                implicitHeight: 4
                radius: 2
                color: Theme.fade(Theme.ink, 0.35)
                opacity: rail.contentWidth > rail.width ? 1 : 0
            }
        }
    }

    // The two edges, each a fade over the chips that run past it and the
    // arrow that brings them in; the first is the start of the reading order.
    Repeater {
        model: [true, false]
        delegate: Item {
            id: edge
            required property bool modelData
            readonly property bool leading: modelData
            // The start of the reading order is on the right in a mirrored layout.
            readonly property bool atLeft: leading !== LayoutMirroring.enabled
            readonly property bool more: rail.contentWidth > rail.width + 1
                                         && (atLeft ? !rail.atXBeginning : !rail.atXEnd)

            anchors.top: parent.top
            anchors.bottom: parent.bottom
            x: atLeft ? 0 : parent.width - width
            width: 120
            visible: opacity > 0
            opacity: more ? 1 : 0
            Behavior on opacity { enabled: !Motion.reduceMotion; NumberAnimation { duration: 150 } }

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.fade(Theme.canvas, edge.atLeft ? 1 : 0) }
                    GradientStop { position: 0.3; color: Theme.fade(Theme.canvas, edge.atLeft ? 0.95 : 0.55) }
                    GradientStop { position: 0.7; color: Theme.fade(Theme.canvas, edge.atLeft ? 0.55 : 0.95) }
                    GradientStop { position: 1; color: Theme.fade(Theme.canvas, edge.atLeft ? 0 : 1) }
                }
            }
            // Clicks on the fade do not reach the half-hidden chip under it.
            MouseArea { anchors.fill: parent; enabled: edge.more }

            SecondaryButton {
                objectName: edge.leading ? "brandRailBack" : "brandRailForward"
                compact: true
                // Points the way the chips move in, on either side.
                symbol: edge.atLeft ? "chevron.left" : "chevron.right"
                anchors.verticalCenter: parent.verticalCenter
                x: edge.atLeft ? 2 : parent.width - width - 2
                leftPadding: 8
                rightPadding: 8
                enabled: edge.more
                Accessible.name: edge.leading ? L.t("Назад") : L.t("Далее")
                onClicked: root.page(edge.leading ? -1 : 1)
            }
        }
    }
}
