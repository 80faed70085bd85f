import QtQuick
import QtQuick.Layouts
import Wallet

// The row of global controls at the top of every page: the notification
// bell, "Что нового", the language chooser, "Обратная связь", the profile
// button and refresh. Held at its own width; never wrapped.
RowLayout {
    id: root
    objectName: "headerControls"

    spacing: 8

    HeaderControlsModel { id: header }

    WalletUpdateIndicator {}

    NotificationBell {}

    SecondaryButton {
        objectName: "whatsNewButton"
        compact: true
        text: L.t("Что нового")
        symbol: "newspaper"
        font.pixelSize: 15
        description: WalletLocalization.language, CountBadgeRule.text(header.unreadReleases)
        opens: "sheet"
        onClicked: header.openWhatsNew()
        CountBadge { count: header.unreadReleases }
    }

    LanguageFlags {}

    SecondaryButton {
        objectName: "feedbackButton"
        TourTarget.name: "feedback"
        compact: true
        text: L.t("Обратная связь")
        font.pixelSize: 15
        enabled: header.accountButtonsEnabled
        opens: "sheet"
        onClicked: header.openFeedback()
    }

    SecondaryButton {
        id: profile
        objectName: "profileButton"
        compact: true
        enabled: header.accountButtonsEnabled
        Accessible.name: header.profileName
        onClicked: header.openProfile()
        contentItem: Item {
            implicitWidth: label.implicitWidth
            implicitHeight: Math.max(24, label.implicitHeight)
            WalletProfileLabel {
                id: label
                anchors.centerIn: parent
                name: header.profileName
                signedIn: header.signedIn
            }
        }
    }

    WalletPlainButton {
        id: refresh
        objectName: "refreshButton"
        Layout.leftMargin: 14
        implicitWidth: 40
        implicitHeight: 40
        symbol: "arrow.clockwise"
        font.pixelSize: 17
        Accessible.name: L.t("Обновить баланс и историю")
        onClicked: header.refresh()
        background: Rectangle {
            radius: width / 2
            color: Theme.glass
            border.width: 1
            border.color: Theme.line
        }
        KitToolTip {
            visible: refresh.hovered
            text: L.t("Обновить баланс и историю")
        }
    }
}
