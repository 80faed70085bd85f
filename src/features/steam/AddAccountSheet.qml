import QtQuick
import QtQuick.Layouts
import Wallet

// "Сохранить логин Steam": a name and a login, saved exactly as typed.
WalletSheet {
    id: sheet

    readonly property SteamLoginsModel model: logins

    SteamLoginsModel { id: logins }
    onPresentedChanged: if (presented) logins.clear()

    ColumnLayout {
        objectName: "sheet-account"
        width: 560
        spacing: 24

        SheetHeading {
            Layout.fillWidth: true
            Layout.topMargin: 32
            Layout.leftMargin: 32
            Layout.rightMargin: 56
            title: L.t("Сохранить логин Steam")
            subtitle: L.t("Пароль не нужен. Это не подтверждение владения аккаунтом.")
        }
        Field {
            objectName: "addAccountName"
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            title: L.t("Название в Dodazu")
            placeholder: L.t("Например, мой Steam")
            value: logins.name
            onEdited: (text) => logins.name = text
        }
        Field {
            objectName: "addAccountLogin"
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            title: L.t("Логин Steam")
            placeholder: L.t("Имя аккаунта для входа")
            value: logins.login
            onEdited: (text) => logins.login = text
        }
        KitText {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            wrapMode: Text.Wrap
            text: L.t("Логин отличается от никнейма и ссылки на профиль. Его можно посмотреть в Steam → Об аккаунте.")
            font.pixelSize: 16
            lineHeight: 1.2
            color: Theme.muted
        }
        WalletPlainButton {
            objectName: "addAccountHelp"
            Layout.leftMargin: 32
            text: L.t("Где найти свой логин ↗")
            font.pixelSize: 16
            color: Theme.blue
            onClicked: logins.openHelp()
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.bottomMargin: 32
            SecondaryButton {
                objectName: "addAccountCancel"
                text: L.t("Отмена")
                onClicked: sheet.dismiss()
            }
            Item { Layout.fillWidth: true }
            PrimaryButton {
                objectName: "addAccountSave"
                text: L.t("Сохранить логин")
                enabled: logins.canSave
                onClicked: logins.save()
            }
        }
    }
}
