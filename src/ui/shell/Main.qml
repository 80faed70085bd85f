import QtQuick
import QtQuick.Templates as T
import Wallet

T.ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "VELMORRANT | Dodazu"
    width: 1280
    height: 860
    minimumWidth: 1060
    minimumHeight: 740
    visible: true
    color: "#05070d"
    // The whole window follows the interface language: its locale and its
    // writing direction.
    locale: WalletLocalization.locale
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    menuBar: WalletMenuBar {}

    // --- notices: sheets and the notice layer above every page ---------
    SheetHost {}
    NoticeLayer {}
}
