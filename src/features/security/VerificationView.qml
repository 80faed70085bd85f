import QtQuick
import QtQuick.Layouts
import Wallet

// One-time codes: sign-in (signingIn), a new confirmation of this launch
// (reauthenticating) or the account's contacts (neither; the profile's
// contacts card). The form and its rules live in VerificationModel.
ColumnLayout {
    id: root

    property bool signingIn: false
    property bool reauthenticating: false
    property bool showTitle: true
    readonly property VerificationModel model: vm

    objectName: "verificationView"
    spacing: 16
    Layout.fillWidth: true

    VerificationModel {
        id: vm
        signingIn: root.signingIn
        reauthenticating: root.reauthenticating
    }
    Component.onCompleted: vm.shown()

    KitText {
        visible: root.showTitle
        heading: true
        text: vm.title
        font.pixelSize: 20
        font.weight: Font.DemiBold
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    Repeater {
        model: vm.contacts
        RowLayout {
            required property var modelData
            spacing: 12
            Layout.fillWidth: true
            KitText {
                text: modelData.target
                color: Theme.credit
                font.pixelSize: 16
                font.weight: Font.Medium
                maximumLineCount: 2
                wrapMode: Text.WrapAnywhere
                Layout.fillWidth: true
            }
            SymbolIcon {
                name: "checkmark.seal.fill"
                size: 18
                color: Theme.credit
                Accessible.role: Accessible.Graphic
                Accessible.name: L.t("Контакт подтверждён")
            }
        }
    }

    ColumnLayout {
        visible: vm.showChooser
        spacing: 10
        Layout.fillWidth: true
        KitText {
            text: L.t("Куда отправить код")
            font.pixelSize: 15
            color: Theme.muted
        }
        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            SecondaryButton {
                objectName: "channelEmail"
                visible: vm.showEmailButton
                text: L.t("Почта")
                checkable: true
                checked: vm.channel === "email"
                enabled: vm.channelsEnabled
                Layout.fillWidth: true
                onClicked: { vm.channel = "email"; checked = Qt.binding(() => vm.channel === "email") }
            }
            SecondaryButton {
                objectName: "channelPhone"
                visible: vm.showPhoneButton
                text: L.t("Телефон · Telegram")
                checkable: true
                checked: vm.channel === "phone"
                enabled: vm.channelsEnabled
                Layout.fillWidth: true
                onClicked: { vm.channel = "phone"; checked = Qt.binding(() => vm.channel === "phone") }
            }
        }
    }

    ColumnLayout {
        visible: vm.showEmailNotice
        spacing: 12
        Layout.fillWidth: true
        KitText {
            text: L.t("Почта подтверждена. Повторный код для оплаты не нужен.")
            font.pixelSize: 15
            color: Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        SecondaryButton {
            text: L.t("Изменить почту")
            enabled: !vm.busy
            onClicked: vm.editEmail()
        }
    }

    ColumnLayout {
        visible: !vm.showEmailNotice
        spacing: 16
        Layout.fillWidth: true

        Field {
            objectName: "verificationTarget"
            title: vm.targetTitle
            placeholder: vm.targetPlaceholder
            value: vm.target
            enabled: vm.targetEditable
            onEdited: text => vm.target = text
            onAccepted: if (!vm.pending) vm.send()
        }
        SecondaryButton {
            objectName: "verificationSend"
            visible: !vm.pending
            text: L.t("Получить код")
            enabled: vm.canSend
            Layout.fillWidth: true
            onClicked: vm.send()
        }
        Field {
            objectName: "verificationCode"
            visible: vm.pending
            title: L.t("Код из сообщения")
            placeholder: L.t("6 цифр")
            value: vm.code
            onEdited: text => vm.code = text
            onAccepted: vm.confirm()
        }
        KitText {
            visible: vm.pending
            text: vm.expiryText
            font.pixelSize: 14
            color: Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            visible: vm.pending
            Layout.fillWidth: true
            PrimaryButton {
                objectName: "verificationConfirm"
                text: vm.confirmTitle
                enabled: vm.canConfirm
                onClicked: vm.confirm()
            }
            SecondaryButton {
                text: L.t("Изменить контакт")
                enabled: !vm.busy
                onClicked: vm.changeContact()
            }
        }
        KitText {
            visible: vm.message !== ""
            text: L.t(vm.message)
            font.pixelSize: 15
            color: Theme.blue
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        KitText {
            text: vm.hint
            font.pixelSize: 14
            color: Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        KitText {
            visible: root.signingIn
            text: L.t("Уже входили через Google или Яндекс? Сначала войдите прежним способом и подтвердите контакт в «Профиле», чтобы не создать отдельный Dodazu.")
            font.pixelSize: 14
            color: Theme.warning
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        SecondaryButton {
            visible: vm.editingEmail
            text: L.t("Отмена")
            enabled: !vm.busy
            onClicked: vm.cancelEditing()
        }
    }
}
