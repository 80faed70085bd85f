import QtQuick
import Wallet

// The capsule that names the currency amounts are shown in and opens the
// choice sheet. It always shows the currency in force, never "auto".
WalletPlainButton {
    id: root
    property bool showTitle: false

    leftPadding: 16
    rightPadding: 16
    implicitHeight: Math.max(42, implicitContentHeight)
    Accessible.name: L.t("Валюта отображения")
    description: choice.code
    opens: "list"
    onClicked: choice.open()

    DisplayCurrencyChoice {
        id: choice
        state: DisplayCurrencyState
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Row {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            // The button reads out its title and the code itself.
            KitText {
                decorative: true
                anchors.verticalCenter: parent.verticalCenter
                visible: root.showTitle
                text: L.t("Валюта отображения")
                font.pixelSize: 14
                color: Theme.muted
            }
            KitText {
                decorative: true
                objectName: "displayCurrencyCode"
                anchors.verticalCenter: parent.verticalCenter
                text: choice.code
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.ink
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 11
                color: Theme.ink
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: Theme.surface
        border.width: 1
        border.color: Theme.fade(Theme.blue, 0.35)
    }

    DisplayCurrencySheet {
        choice: choice
    }
}
