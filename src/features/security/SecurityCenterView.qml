import QtQuick
import QtQuick.Layouts
import Wallet

// The profile's security card: the session PIN and "ask for the code at
// every opening", the active sessions ten to a page, and the deletion of
// the account. Self-contained: the profile page places it while a customer
// is signed in.
ColumnLayout {
    id: root

    objectName: "securityCenter"
    spacing: 18
    Layout.fillWidth: true

    SecurityCenterModel { id: center }
    Component.onCompleted: center.load()

    RowLayout {
        spacing: 8
        SymbolIcon { name: "lock.shield"; size: 22 }
        KitText {
            heading: true
            text: L.t("Безопасность")
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    ColumnLayout {
        objectName: "pinBlock"
        visible: center.showPinBlock
        spacing: 12
        Layout.fillWidth: true
        KitText {
            text: L.t("Код-пароль")
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        KitText {
            text: center.pinEnabled
                  ? L.t("Вход в этом браузере или приложении — по коду. Смена контакта и удаление аккаунта всё равно потребуют подтверждения.")
                  : L.t("Запомните этот браузер или приложение и входите по коду из 4 цифр, как в банковском приложении.")
            font.pixelSize: 14
            color: Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Flow {
            spacing: 10
            Layout.fillWidth: true
            SecondaryButton {
                objectName: "pinChange"
                visible: center.pinEnabled
                text: L.t("Сменить код")
                enabled: center.pinButtonsEnabled
                onClicked: center.changePin()
            }
            SecondaryButton {
                objectName: "pinRemove"
                visible: center.pinEnabled
                text: L.t("Отключить")
                enabled: center.pinButtonsEnabled
                onClicked: center.removePin()
            }
            SecondaryButton {
                objectName: "pinCreate"
                visible: !center.pinEnabled
                text: L.t("Задать код")
                enabled: center.pinButtonsEnabled
                onClicked: center.createPin()
            }
        }
        SecuritySwitch {
            objectName: "everyOpen"
            visible: center.pinEnabled
            text: L.t("Запрашивать код при каждом открытии")
            checked: center.everyOpen
            onClicked: center.everyOpen = !checked
            Layout.fillWidth: true
        }
        KitText {
            visible: center.pinEnabled
            text: L.t("Выключено: код нужен при каждом новом запуске. Включено: ещё и при возвращении, если вы уходили из Dodazu дольше чем на 30 секунд.")
            font.pixelSize: 14
            color: Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    KitText {
        text: L.t("Активные сессии")
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }
    Repeater {
        objectName: "sessionRows"
        model: center.rows
        RowLayout {
            required property var modelData
            objectName: "session-" + modelData.id
            spacing: 10
            Layout.fillWidth: true
            SymbolIcon { name: "desktopcomputer"; size: 20 }
            ColumnLayout {
                spacing: 5
                Layout.fillWidth: true
                KitText { text: modelData.title; Layout.fillWidth: true; wrapMode: Text.Wrap }
                KitText {
                    text: modelData.seen
                    font.pixelSize: 14
                    color: Theme.muted
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }
            SecondaryButton {
                visible: !modelData.current
                text: L.t("Отключить")
                Accessible.name: L.t("Отключить") + ": " + modelData.seen
                enabled: !center.busy
                onClicked: center.revoke(modelData.id)
            }
        }
    }
    RowLayout {
        objectName: "sessionPager"
        visible: center.showPager
        spacing: 12
        Layout.alignment: Qt.AlignHCenter
        SecondaryButton {
            objectName: "sessionsBack"
            text: L.t("Назад")
            enabled: center.canGoBack
            onClicked: center.previousPage()
        }
        KitText {
            objectName: "sessionsCounter"
            text: center.counter
            font.pixelSize: 15
        }
        SecondaryButton {
            objectName: "sessionsNext"
            text: L.t("Далее")
            enabled: center.canGoForward
            onClicked: center.nextPage()
        }
    }
    Flow {
        spacing: 10
        Layout.fillWidth: true
        SecondaryButton {
            objectName: "sessionsReload"
            text: L.t("Обновить")
            enabled: !center.busy
            onClicked: center.reload()
        }
        SecondaryButton {
            objectName: "sessionsRevokeOthers"
            text: L.t("Отключить остальные сессии")
            enabled: center.canRevokeOthers
            onClicked: center.revoke("others")
        }
    }

    Rectangle { implicitHeight: 1; Layout.fillWidth: true; color: Theme.line }

    SecondaryButton {
        objectName: "deleteAccount"
        text: L.t("Удалить аккаунт Dodazu")
        enabled: !center.busy
        contentItem: KitText {
            decorative: true
            text: L.t("Удалить аккаунт Dodazu")
            color: Theme.warning
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: center.askDeletion()
    }

    SessionPinEditor {
        contentName: "pinEditor"
        presented: center.pinEditor !== ""
        mode: center.pinEditor !== "" ? center.pinEditor : "create"
        onDismissed: center.pinEditor = ""
    }

    WalletSheet {
        id: deletion
        presented: center.showDeletion
        closable: !center.busy
        onDismissed: center.closeDeletion()

        ColumnLayout {
            objectName: "deletionSheet"
            width: 600
            spacing: 20
            SheetHeading {
                title: L.t("Удалить аккаунт Dodazu")
                subtitle: L.t("Это необратимо. Подтвердите вход перед удалением.")
                Layout.fillWidth: true
                Layout.margins: 32
                Layout.bottomMargin: 0
                Layout.rightMargin: 56
            }
            KitText {
                text: L.t("Будут удалены ваш Dodazu, логины, контакты и история; все сессии будут отозваны. Аккаунты Steam и основной VELMORRANT не удаляются. Остаточные резервные копии удаляются по сроку хранения до 30 дней и не должны восстанавливать удалённый аккаунт.")
                font.pixelSize: 16
                color: Theme.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
            }
            Field {
                objectName: "deletionField"
                title: L.t("Введите DELETE для подтверждения")
                placeholder: "DELETE"
                value: center.deletionText
                onEdited: text => center.deletionText = text
                Layout.leftMargin: 32
                Layout.rightMargin: 32
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 32
                Layout.topMargin: 0
                SecondaryButton {
                    text: L.t("Отмена")
                    enabled: !center.busy
                    onClicked: center.closeDeletion()
                }
                Item { Layout.fillWidth: true }
                PrimaryButton {
                    objectName: "deletionConfirm"
                    text: L.t("Удалить навсегда")
                    enabled: center.canDelete
                    onClicked: center.deleteAccount()
                }
            }
        }
    }
}
