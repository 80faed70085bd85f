import QtQuick
import QtQuick.Layouts
import Wallet

// The card beside the balance that invites a Steam top-up: the offer, the
// payment methods the service accepts now and one button to the Steam page.
GlassCard {
    id: card
    objectName: "quickTopUpCard"

    required property OverviewModel overview

    padding: 23
    spacing: 10

    RowLayout {
        spacing: 8
        SymbolIcon {
            name: "gamecontroller.fill"
            size: 18
            color: Theme.blue
        }
        KitText {
            heading: true
            text: L.t("Пополнить Steam")
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.ink
        }
    }
    KitText {
        objectName: "quickOffer"
        Layout.fillWidth: true
        text: card.overview.offerLine
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 16
        font.weight: Font.Medium
        lineHeight: 1.18
        color: Theme.ink
        wrapMode: Text.Wrap
    }
    KitText {
        objectName: "quickMethods"
        Layout.fillWidth: true
        text: card.overview.methodsLine
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 15
        lineHeight: 1.2
        color: Theme.muted
        wrapMode: Text.Wrap
    }
    Item {
        Layout.fillHeight: true
        Layout.minimumHeight: 5
    }
    PrimaryButton {
        objectName: "quickSteamButton"
        Layout.fillWidth: true
        text: L.t("Пополнить Steam")
        trailingSymbol: "arrow.right"
        onClicked: card.overview.openSteam()
    }
    KitText {
        objectName: "quickFooter"
        Layout.fillWidth: true
        text: card.overview.footerLine
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 14
        color: Theme.muted
        wrapMode: Text.Wrap
    }
}
