import QtQuick
import QtQuick.Layouts
import Wallet

// The saved Steam logins: one card per login with "Пополнить" and delete,
// and "Добавить Steam" in the heading.
ColumnLayout {
    id: page

    property alias model: logins

    objectName: "accountsPage"
    spacing: 24

    SteamLoginsModel { id: logins }

    PageHeading {
        Layout.fillWidth: true
        title: L.t("Ваши аккаунты")
        subtitle: L.t("Только логин. Доступ к Steam остаётся у вас.")
        WalletAssembly.block: WalletAssembly.Introduction
        actions: [
            PrimaryButton {
                objectName: "accountsAdd"
                text: L.t("Добавить Steam")
                TourTarget.name: "accounts"
                onClicked: logins.add()
            }
        ]
    }

    GlassCard {
        visible: logins.empty
        Layout.fillWidth: true
        WalletAssembly.block: WalletAssembly.Balance
        EmptyState {
            Layout.fillWidth: true
            symbol: "person.crop.rectangle.stack"
            title: L.t("Подключите первый аккаунт")
            subtitle: L.t("Сохраните Steam-логин для быстрого пополнения себе или близкому человеку.")
        }
    }

    Repeater {
        model: logins.cards
        GlassCard {
            id: card
            required property var modelData
            objectName: "accountCard_" + modelData.login
            Layout.fillWidth: true
            WalletAssembly.block: modelData.first ? WalletAssembly.Balance : WalletAssembly.Steam

            RowLayout {
                Layout.fillWidth: true
                spacing: 20
                Rectangle {
                    implicitWidth: 72
                    implicitHeight: 72
                    radius: 21
                    gradient: Gradient {
                        orientation: Gradient.Vertical
                        GradientStop { position: 0.0; color: Theme.action }
                        GradientStop { position: 1.0; color: Theme.navy }
                    }
                    SymbolIcon { anchors.centerIn: parent; name: "gamecontroller.fill"; size: 36; color: "white" }
                }
                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    KitText { color: Theme.ink; text: card.modelData.name; font.pixelSize: 24; font.weight: Font.DemiBold; Layout.fillWidth: true; elide: Text.ElideRight }
                    KitText { text: card.modelData.login; font.pixelSize: 17; color: Theme.muted; Layout.fillWidth: true; elide: Text.ElideRight }
                    Row {
                        spacing: 6
                        SymbolIcon { name: card.modelData.statusSymbol; size: 14; color: Theme.muted; anchors.verticalCenter: parent.verticalCenter }
                        KitText { text: card.modelData.statusText; font.pixelSize: 14; color: Theme.muted }
                    }
                }
                SecondaryButton {
                    objectName: "accountTopUp_" + card.modelData.login
                    text: L.t("Пополнить")
                    onClicked: logins.topUp(card.modelData.login)
                }
                WalletPlainButton {
                    objectName: "accountDelete_" + card.modelData.login
                    symbol: "trash"
                    color: Theme.muted
                    Accessible.name: L.t("Удалить сохранённый логин")
                    KitToolTip { text: L.t("Удалить сохранённый логин"); visible: parent.hovered }
                    onClicked: logins.askDelete(card.modelData.login)
                }
            }
        }
    }

    KitText {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: L.t("Сохраняйте и удаляйте сколько угодно Steam-логинов. Удаление логина не удаляет историю платежей.")
        font.pixelSize: 15
        color: Theme.muted
        WalletAssembly.block: WalletAssembly.Footer
    }
}
