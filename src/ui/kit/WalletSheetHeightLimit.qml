import QtQuick
import Wallet

// The money sheets' height: as tall as the content up to 680 pt, scrolling
// (without a bar) beyond; 680 until the content has been measured.
//     WalletSheetHeightLimit { PaymentContent { width: 560 } }
Flickable {
    id: root

    default property alias content: column.data

    implicitWidth: column.implicitWidth
    implicitHeight: WalletSheets.moneyHeight(column.implicitHeight)
    width: implicitWidth
    height: implicitHeight
    contentWidth: column.implicitWidth
    contentHeight: column.implicitHeight
    interactive: WalletSheets.moneyScrolls(column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        width: root.width
    }
}
