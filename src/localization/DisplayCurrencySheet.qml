import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Window
import Wallet

// The sheet that holds the display-currency choice: a close button that also
// answers Esc, closing on a click outside, at most the screen's height less 40.
Popup {
    id: sheet
    required property DisplayCurrencyChoice choice

    objectName: "displayCurrencySheet"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    height: Math.min(implicitHeight, (Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 800) - 40,
                     parent ? parent.height - 16 : implicitHeight)
    onClosed: choice.close()

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    background: Rectangle {
        radius: 22
        color: L10nColors.alpha(L10nColors.canvas, 0.92)
        border.width: 1
        border.color: L10nColors.line
    }

    contentItem: Item {
        implicitWidth: panel.width
        implicitHeight: panel.implicitHeight
        clip: true

        DisplayCurrencyChoicePanel {
            id: panel
            choice: sheet.choice
        }

        Button {
            objectName: "displayCurrencySheetClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 12
            width: 32
            height: 32
            Accessible.name: L.t("Закрыть")
            opacity: pressed ? 0.68 : 1
            onClicked: sheet.close()
            contentItem: Text {
                text: L10nColors.xmark
                font.family: L10nColors.symbolFont
                font.pixelSize: 18
                color: L10nColors.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: width / 2
                color: L10nColors.alpha(L10nColors.surface, 0.9)
                border.width: 1
                border.color: L10nColors.line
            }
        }
    }

    Connections {
        target: sheet.choice
        function onShowingChanged() {
            if (sheet.choice.showing)
                sheet.open()
            else
                sheet.close()
        }
    }
}
