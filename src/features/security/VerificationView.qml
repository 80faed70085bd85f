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
        ChoiceGroup {
            title: L.t("Куда отправить код")
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                spacing: 10
                Repeater {
                    model: [
                        { name: "channelEmail", title: L.t("Почта"), channel: "email", shown: vm.showEmailButton },
                        { name: "channelPhone", title: L.t("Телефон · Telegram"), channel: "phone", shown: vm.showPhoneButton }
                    ]
                    ChoiceButton {
                        id: channel
                        required property var modelData
                        objectName: modelData.name
                        visible: modelData.shown
                        text: modelData.title
                        chosen: vm.channel === modelData.channel
                        enabled: vm.channelsEnabled
                        responseStyle: ButtonResponse.Secondary
                        font.pixelSize: 17
                        font.weight: Font.Medium
                        color: chosen ? "white" : Theme.ink
                        leftPadding: 18
                        rightPadding: 18
                        topPadding: 12
                        bottomPadding: 12
                        implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
                        containmentMask: ShapeMask { width: channel.width; height: channel.height }
                        Layout.fillWidth: true
                        background: GlassCapsule {
                            tint: channel.chosen ? Theme.fade(Theme.action, 0.92) : Theme.glass
                        }
                        onClicked: vm.channel = modelData.channel
                    }
                }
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
            value: vm.shownTarget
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
