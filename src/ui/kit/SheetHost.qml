import QtQuick
import Wallet

// Where the window's sheets are shown: one full-window item above the page
// content (and below the notice layer). Mount it once per window.
Item {
    id: host
    objectName: "sheetHost"
    anchors.fill: parent
    z: 100

    Component.onCompleted: WalletSheets.layer = host
    Component.onDestruction: {
        if (WalletSheets.layer === host)
            WalletSheets.layer = null
    }
}
