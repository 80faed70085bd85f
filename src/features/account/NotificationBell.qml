import QtQuick
import Wallet

// The header's bell: a round glass button with the unread count on its
// badge; it opens the notifications page. Nothing at all while signed out.
WalletPlainButton {
    id: bell
    objectName: "notificationBell"

    visible: bellModel.shown
    implicitWidth: visible ? 52 : 0
    implicitHeight: visible ? 52 : 0
    padding: 6
    Accessible.name: L.t("Уведомления")
    // The full count, never the badge's shortened one.
    Accessible.description: bellModel.accessibleValue
    onClicked: bellModel.open()

    NotificationBellModel { id: bellModel }

    contentItem: Item {
        implicitWidth: 40
        implicitHeight: 40
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.glass
            border.width: 1
            border.color: bell.hovered ? Theme.fade(Theme.blue, 0.5) : Theme.line
        }
        SymbolIcon {
            anchors.centerIn: parent
            name: "bell"
            size: 17
            color: Theme.ink
        }
        CountBadge { count: bellModel.count }
    }
}
