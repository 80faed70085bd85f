// The what's-new view: the release notes over the window.
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Wallet

// The release notes over the whole window: the newest release alone, or
// every release one below the other ("Все обновления" switches once). The
// root view makes one for each showing, with `showAll` from the mode, and
// hides it on `close()` (also Esc, Return on "Продолжить" and the corner
// button).
//     WhatsNewView { showAll: WalletStore.whatsNew === WalletStore.All; onClose: WalletStore.whatsNew = 0 }
FocusScope {
    id: view
    objectName: "whatsNewView"

    property bool showAll: false
    readonly property WhatsNewModel model: WhatsNewModel { objectName: "whatsNewModel"; showAll: view.showAll }
    signal close()

    anchors.fill: parent
    Component.onCompleted: forceActiveFocus()
    // It covers the whole window: Tab goes round its own controls.
    KeyboardFocus.fence: true

    Rectangle { anchors.fill: parent; color: Theme.canvas }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: view.width / 2
                centerY: 0
                centerRadius: 620
                focalX: centerX
                focalY: centerY
                GradientStop { position: 0; color: Theme.fade(Theme.blue, 0.28) }
                GradientStop { position: 1; color: "transparent" }
            }
            startX: 0; startY: 0
            PathLine { x: view.width; y: 0 }
            PathLine { x: view.width; y: view.height }
            PathLine { x: 0; y: view.height }
            PathLine { x: 0; y: 0 }
        }
    }
    // Everything behind stays out of reach.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }

    Flickable {
        id: scroller
        objectName: "whatsNewScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 96)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            // At most 640 wide with 24 at the sides, centred; short content
            // sits in the middle of the window.
            width: Math.min(640, scroller.width)
            x: Math.round((scroller.width - width) / 2)
            y: Math.max(48, Math.round((scroller.height - implicitHeight) / 2))
            spacing: 0

            BrandIcon {
                size: 72
                crestScale: 19 / 22
                Layout.leftMargin: 24
            }

            // The newest release alone.
            ColumnLayout {
                objectName: "whatsNewLatest"
                visible: view.model.showsLatest
                spacing: 12
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.leftMargin: 24
                Layout.rightMargin: 24

                KitText {
                    objectName: "whatsNewLatestHeading"
                    text: view.model.latest.heading || ""
                    font.pixelSize: 13
                    color: Theme.muted
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                KitText {
                    heading: true
                    objectName: "whatsNewLatestTitle"
                    text: view.model.latest.title || ""
                    font.pixelSize: 40
                    font.weight: Font.Bold
                    color: Theme.ink
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                KitText {
                    text: L.t("Коротко о том, что стало лучше.")
                    font.pixelSize: 16
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                }
                WhatsNewItems {
                    items: view.model.latest.items || []
                    Layout.fillWidth: true
                }
            }

            // Every release.
            ColumnLayout {
                objectName: "whatsNewHistory"
                visible: !view.model.showsLatest
                spacing: 28
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.leftMargin: 24
                Layout.rightMargin: 24

                KitText {
                    heading: true
                    objectName: "whatsNewHeading"
                    text: L.t("Что нового")
                    font.pixelSize: 40
                    font.weight: Font.Bold
                    color: Theme.ink
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                Repeater {
                    model: view.model.showsLatest ? [] : view.model.releases
                    delegate: ColumnLayout {
                        required property var modelData
                        objectName: "whatsNewRelease_" + modelData.version
                        spacing: 8
                        Layout.fillWidth: true

                        KitText {
                            objectName: "whatsNewReleaseHeading"
                            text: modelData.heading
                            font.pixelSize: 13
                            color: Theme.muted
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        KitText {
                            heading: true
                            objectName: "whatsNewReleaseTitle"
                            text: modelData.title
                            font.pixelSize: 22
                            font.weight: Font.DemiBold
                            color: Theme.ink
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        WhatsNewItems {
                            items: modelData.items
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 8 + 20

                PrimaryButton {
                    objectName: "whatsNewContinue"
                    focus: true
                    text: L.t("Продолжить")
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumHeight: 28
                    onClicked: view.close()
                }
                SecondaryButton {
                    objectName: "whatsNewAll"
                    visible: view.model.offersAll
                    text: L.t("Все обновления")
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumHeight: 28
                    onClicked: view.model.expand()
                }
            }
        }
    }

    WalletPlainButton {
        objectName: "whatsNewClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 20
        symbol: "xmark.circle.fill"
        font.pixelSize: 26
        color: Theme.muted
        Accessible.name: L.t("Закрыть")
        onClicked: view.close()
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: view.visible && WalletSheets.depth === 0
        onActivated: view.close()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.visible && WalletSheets.depth === 0
        onActivated: view.close()
    }
}
