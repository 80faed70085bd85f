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
    // The menus are made right after the first frame: the launch screen
    // shows first, the bar's height is kept from the start.
    menuBar: Loader {
        id: menus
        objectName: "menuBarLoader"
        active: false
        height: 34
        sourceComponent: WalletMenuBar {}
        Connections {
            target: window
            enabled: !menus.active
            function onFrameSwapped() { menus.active = true }
        }
    }
    // Dates and numbers of Qt's own controls follow the interface language.
    locale: WalletLocalization.locale
    // The whole window follows the interface language's writing direction.
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    // Behind everything: the window's own colour, the fill of the screen
    // once it has opened, and dragging by the background.
    WalletWindowChrome { anchors.fill: parent }
    RootView { anchors.fill: parent }

    // --- notices: sheets and the notice layer above every page ---------
    SheetHost {}
    NoticeLayer {}
    FocusRingLayer {}
}
