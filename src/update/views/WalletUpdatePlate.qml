// The update plate: a release found, announced over the window.
import QtQuick
import QtQuick.Layouts
import Wallet

// The announcement of a release a background check found: over the whole
// window, while the release is on offer and nothing that a restart would
// break is open. "Позже" puts it away; "Обновить" (Return) starts the download
// in the update sheet. Lay it over the window; it draws nothing otherwise.
FocusScope {
    id: plate
    objectName: "updatePlate"

    readonly property UpdateViewModel model: UpdateViewModel {}
    readonly property bool shown: model.showsPlate

    anchors.fill: parent
    visible: shown
    // Takes the keys only where the customer sees it: not while it lies in
    // the dashboard hidden under the session confirmation.
    onVisibleChanged: if (visible) forceActiveFocus()

    Rectangle { anchors.fill: parent; color: Theme.canvas }
    // Everything behind stays out of reach.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Item {
        anchors.centerIn: parent
        width: 620
        height: column.implicitHeight + 72

        DarkGlassSurface { anchors.fill: parent; radius: 28 }

        ColumnLayout {
            id: column
            x: 36
            y: 36
            width: parent.width - 72
            spacing: 18

            BrandIcon { size: 64; crestScale: 19 / 22 }
            KitText {
                heading: true
                text: L.t("Доступна новая версия Dodazu")
                font.pixelSize: 30
                font.weight: Font.DemiBold
                color: Theme.ink
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            KitText {
                objectName: "plateVersion"
                text: plate.model.versionLine
                font.pixelSize: 18
                font.weight: Font.Medium
                color: Theme.blue
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            KitText {
                text: L.t("Обновите приложение. Вход, баланс и настройки останутся на месте.")
                font.pixelSize: 15
                color: Theme.muted
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                SecondaryButton {
                    objectName: "plateLater"
                    text: L.t("Позже")
                    onClicked: plate.model.plateLater()
                }
                Item { Layout.fillWidth: true }
                PrimaryButton {
                    objectName: "plateUpdate"
                    focus: true
                    text: L.t("Обновить")
                    onClicked: plate.model.plateUpdate()
                }
            }
        }
    }

    // "Обновить" is the default action while the customer sees the plate:
    // not under a sheet, nor while the session waits for confirmation
    // (WalletSheets.held: its screen, fading in or shown, takes Return).
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: plate.visible && !WalletSheets.held && WalletSheets.depth === 0
        onActivated: plate.model.plateUpdate()
    }
}
