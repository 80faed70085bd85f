import QtQuick
import QtQuick.Layouts
import Wallet

// The profile page: the tour replay, the account card with sign-in or
// sign-out, the contact check and the security centre of a signed-in
// account, what the balance is, and the support contacts and documents.
Item {
    id: page
    objectName: "profilePage"

    readonly property alias model: vm
    // Asks the root view to start the guided tour again.
    signal replayTour()

    width: parent ? parent.width : implicitWidth
    implicitWidth: 960
    implicitHeight: column.implicitHeight

    ProfileViewModel { id: vm }

    // The card labels: a symbol beside a large semibold title.
    component CardLabel: RowLayout {
        property string symbol
        property string title
        spacing: 10
        Layout.fillWidth: true
        SymbolIcon {
            name: parent.symbol
            size: 22
            color: Theme.blue
        }
        KitText {
            heading: true
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            text: parent.title
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: Theme.ink
        }
    }
    component PlainLink: WalletPlainButton {
        font.pixelSize: 16
        color: Theme.blue
        Accessible.role: Accessible.Link
    }

    ColumnLayout {
        id: column
        width: page.width
        spacing: 24

        PageHeading {
            title: L.t("Профиль")
            subtitle: L.t("Ваш аккаунт, контакты и помощь с Dodazu.")
            WalletAssembly.block: WalletAssembly.Introduction
        }

        SecondaryButton {
            objectName: "tourReplay"
            TourTarget.name: "tour-replay"
            text: L.t("Показать знакомство с Dodazu")
            symbol: "sparkles"
            enabled: vm.tourEnabled
            onClicked: if (vm.mayReplayTour()) page.replayTour()
        }

        GlassCard {
            objectName: "profileAccount"
            spacing: 14
            // The tour's "contacts" step points here while the contact
            // check is not on the page.
            TourTarget.name: contacts.visible ? "" : "contacts"
            WalletAssembly.block: WalletAssembly.Balance

            CardLabel {
                objectName: "profileTitle"
                symbol: "person.crop.circle"
                title: vm.accountTitle
            }
            KitText {
                objectName: "profileEmail"
                visible: text !== ""
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                text: vm.signedIn ? vm.emailLine
                                  : L.t("Войдите, чтобы сохранять историю и пользоваться своим Dodazu на другом компьютере.")
                font.pixelSize: 16
                color: Theme.muted
            }
            SecondaryButton {
                objectName: "profileSignOut"
                visible: vm.signedIn
                text: L.t("Выйти из аккаунта")
                enabled: !vm.busy
                onClicked: vm.signOut()
            }
            PrimaryButton {
                objectName: "profileSignIn"
                visible: !vm.signedIn
                text: L.t("Войти в Dodazu")
                enabled: !vm.busy
                onClicked: vm.signIn()
            }
        }

        GlassCard {
            id: contacts
            objectName: "profileContacts"
            visible: vm.showAccountCards && vm.verificationPage.toString() !== ""
            TourTarget.name: visible ? "contacts" : ""
            WalletAssembly.block: WalletAssembly.Steam
            Loader {
                Layout.fillWidth: true
                active: vm.showAccountCards && vm.verificationPage.toString() !== ""
                source: vm.verificationPage
            }
        }

        GlassCard {
            objectName: "profileSecurity"
            visible: vm.showAccountCards && vm.securityCenterPage.toString() !== ""
            WalletAssembly.block: WalletAssembly.Bonus
            Loader {
                Layout.fillWidth: true
                active: vm.showAccountCards && vm.securityCenterPage.toString() !== ""
                source: vm.securityCenterPage
            }
        }

        GlassCard {
            objectName: "profileBalance"
            spacing: 12
            WalletAssembly.block: WalletAssembly.Plan
            CardLabel {
                symbol: "wallet.bifold"
                title: L.t("Как работает баланс")
            }
            KitText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 10
                text: L.t("Баланс Dodazu — средства для оплаты пополнений и подписки внутри этого сервиса. Это не баланс Steam и не банковский счёт. Сохранённый логин не даёт приложению доступ к вашей библиотеке, покупкам или остатку в Steam.")
                font.pixelSize: 16
                color: Theme.muted
            }
        }

        GlassCard {
            objectName: "profileSupport"
            spacing: 14
            WalletAssembly.block: WalletAssembly.Accounts
            CardLabel {
                symbol: "questionmark.circle"
                title: L.t("Нужна помощь?")
            }
            KitText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 10
                text: L.t("Если возникла проблема с входом или операцией, напишите нам. Укажите номер операции, но не отправляйте пароли или коды подтверждения.")
                font.pixelSize: 16
                color: Theme.muted
            }
            SecondaryButton {
                objectName: "profileTelegram"
                text: L.t("Написать в поддержку") + " · Telegram"
                symbol: "paperplane"
                Accessible.role: Accessible.Link
                onClicked: vm.openTelegram()
            }
            Flow {
                Layout.fillWidth: true
                spacing: 18
                PlainLink {
                    objectName: "profileEmailLink"
                    text: vm.supportEmail
                    onClicked: vm.openEmail()
                }
                PlainLink {
                    objectName: "profileSupportCentre"
                    text: L.t("Центр поддержки")
                    onClicked: vm.openDocument("support")
                }
                PlainLink {
                    objectName: "profilePrivacy"
                    text: L.t("Конфиденциальность")
                    onClicked: vm.openDocument("legal/privacy")
                }
                PlainLink {
                    objectName: "profileTerms"
                    text: L.t("Условия использования")
                    onClicked: vm.openDocument("legal/terms")
                }
            }
        }
    }
}
