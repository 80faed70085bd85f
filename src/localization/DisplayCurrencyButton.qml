import QtQuick
import QtQuick.Controls.Basic
import Wallet

// The capsule that names the currency amounts are shown in and opens the
// choice sheet. It always shows the currency in force, never "auto".
Button {
    id: root
    property bool showTitle: false

    hoverEnabled: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    opacity: pressed ? 0.68 : (enabled ? 1 : 0.4)
    Accessible.name: L.t("Валюта отображения")
    Accessible.description: choice.code
    onClicked: choice.open()

    DisplayCurrencyChoice {
        id: choice
        state: DisplayCurrencyState
    }

    contentItem: Row {
        spacing: 10
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.showTitle
            text: L.t("Валюта отображения")
            font.pixelSize: 14
            color: L10nColors.muted
        }
        Text {
            objectName: "displayCurrencyCode"
            anchors.verticalCenter: parent.verticalCenter
            text: choice.code
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: L10nColors.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: L10nColors.chevronDown
            font.family: L10nColors.symbolFont
            font.pixelSize: 15
            color: L10nColors.ink
        }
    }

    background: Rectangle {
        implicitHeight: 42
        radius: height / 2
        color: L10nColors.surface
        border.width: 1
        border.color: L10nColors.alpha(L10nColors.blue, 0.35)
    }

    DisplayCurrencySheet {
        choice: choice
    }
}
