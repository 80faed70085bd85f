import QtQuick
import QtQuick.Templates as T
import Wallet

// The window's menus: the application menu, "Кошелёк" and the language
// menu "🌐". What the items do and when they are enabled is
// WalletMenuCommands' business; this file lays out titles and shortcuts.
T.MenuBar {
    id: bar
    objectName: "menuBar"

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    spacing: 2

    delegate: WalletMenuBarItem {}

    contentItem: Row {
        spacing: bar.spacing
        Repeater {
            model: bar.contentModel
        }
    }

    background: Rectangle {
        implicitHeight: 34
        color: Theme.canvas
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.line
        }
    }

    WalletMenu {
        objectName: "applicationMenu"
        // The application's name, as the desktop shows it.
        title: "Dodazu"

        T.Action {
            objectName: "checkUpdatesAction"
            text: L.t("Проверить обновления")
            onTriggered: WalletMenuCommands.checkForUpdates()
        }
    }

    WalletMenu {
        objectName: "walletMenu"
        title: L.t("Кошелёк")

        T.Action {
            objectName: "steamAction"
            text: L.t("Пополнить Steam")
            shortcut: "Ctrl+1"
            onTriggered: WalletMenuCommands.openSteam()
        }
        T.Action {
            objectName: "depositAction"
            text: L.t("Пополнить Dodazu")
            shortcut: "Ctrl+Shift+B"
            enabled: WalletMenuCommands.depositEnabled
            onTriggered: WalletMenuCommands.openDeposit()
        }
        T.Action {
            objectName: "refreshAction"
            text: L.t("Обновить")
            shortcut: "Ctrl+R"
            onTriggered: WalletMenuCommands.refresh()
        }
    }

    WalletMenu {
        id: languageMenu
        objectName: "languageMenu"
        // One globe, never translated; drawn from the symbol font, so the
        // large colour-emoji font is not loaded before the first frame.
        title: "🌐"
        symbol: "globe"

        // The 30 items (with their flags) are made when the menu first opens:
        // each language's own name in its own script would otherwise have
        // the Chinese, Japanese, Korean, Thai and emoji fonts loaded (several
        // megabytes resident) by a window that shows none of them.
        onAboutToShow: languageItems.active = true

        Instantiator {
            id: languageItems
            active: false
            model: WalletMenuCommands.languageItems
            delegate: WalletMenuItem {
                required property var modelData
                objectName: "language_" + modelData.code
                text: modelData.title
                onTriggered: WalletMenuCommands.selectLanguage(modelData.code)
            }
            onObjectAdded: (index, object) => languageMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => languageMenu.removeItem(object)
        }
    }
}
