import QtQuick
import QtQuick.Layouts
import Wallet

// The home page. A stand-in with the page's anchors until the overview's
// own blocks are in place.
ColumnLayout {
    id: page
    objectName: "overviewPage"
    spacing: 28

    PageHeading {
        title: {
            WalletLocalization.language
            return Sections.title(Sections.home)
        }
        WalletAssembly.block: WalletAssembly.Introduction
    }

    GlassCard {
        objectName: "balance"
        TourTarget.name: "balance"
        padding: 32
        WalletAssembly.block: WalletAssembly.Balance
        Text {
            text: WalletStore.customerMoney(WalletStore.snapshot.balance)
            textFormat: Text.PlainText
            font.pixelSize: 40
            font.weight: Font.DemiBold
            color: Theme.ink
            Layout.fillWidth: true
            TourTarget.name: "funds"
        }
    }
}
