import QtQuick
import QtQuick.Layouts
import Wallet

// The sign-in sheet: Google or Yandex through the system browser, a one-time
// code, or looking around as a guest. While a web sign-in waits it offers to
// open the browser again or to cancel; while any action runs it cannot be
// closed.
WalletSheet {
    id: sheet
    // It confirms the run: it shows over the session confirmation.
    confirmsRun: true

    SignInModel { id: model }


    RowLayout {
        objectName: "sheet-signIn"
        width: Math.min(1040, WalletSheets.layer ? WalletSheets.layer.width - 48 : 1040)
        spacing: 36

        ColumnLayout {
            Layout.preferredWidth: 320
            Layout.maximumWidth: 320
            Layout.alignment: Qt.AlignTop
            Layout.margins: 32
            Layout.rightMargin: 0
            spacing: 24

            RowLayout {
                spacing: 14
                BrandIcon { size: 64 }
                ColumnLayout {
                    spacing: 3
                    WalletWordmark { size: 20 }
                    KitText { text: "Dodazu"; color: Theme.muted }
                }
            }
            SheetHeading {
                title: L.t("Ваш Dodazu. На любом устройстве.")
                subtitle: L.t("Войдите с аккаунтом VELMORRANT. Баланс, история и подписка будут храниться в вашем отдельном кошельке.")
                Layout.fillWidth: true
            }
            KitText {
                text: L.t("Можно осмотреть Dodazu без регистрации. Для покупок и личных данных потребуется вход.")
                font.pixelSize: 14
                color: Theme.muted
                lineHeight: 1.2
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.topMargin: 32
            Layout.bottomMargin: 32
            implicitWidth: 1
            color: Theme.line
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.margins: 32
            Layout.leftMargin: 0
            spacing: 24

            ColumnLayout {
                spacing: 14
                Layout.fillWidth: true
                SecondaryButton {
                    objectName: "signInGoogle"
                    text: L.t("Войти через {0}", "Google")
                    trailingSymbol: "arrow.up.right"
                    enabled: !model.busy
                    Layout.fillWidth: true
                    onClicked: model.signIn("google")
                }
                SecondaryButton {
                    objectName: "signInYandex"
                    text: L.t("Войти через {0}", L.t("Яндекс"))
                    trailingSymbol: "arrow.up.right"
                    enabled: !model.busy
                    Layout.fillWidth: true
                    onClicked: model.signIn("yandex")
                }
            }
            Rectangle { implicitHeight: 1; Layout.fillWidth: true; color: Theme.line }

            VerificationView {
                signingIn: true
                showTitle: true
            }

            ColumnLayout {
                objectName: "signInWaiting"
                visible: model.authenticating
                spacing: 12
                Layout.fillWidth: true
                RowLayout {
                    spacing: 12
                    Layout.alignment: Qt.AlignHCenter
                    KitSpinner {}
                    KitText {
                        text: L.t("Завершите вход в защищённом окне браузера…")
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                    }
                }
                Flow {
                    spacing: 12
                    Layout.fillWidth: true
                    SecondaryButton {
                        objectName: "signInOpenBrowser"
                        text: L.t("Открыть в браузере")
                        onClicked: model.openInBrowser()
                    }
                    SecondaryButton {
                        objectName: "signInCancel"
                        text: L.t("Отменить вход")
                        onClicked: model.cancel()
                    }
                }
            }

            KitText {
                objectName: "signInError"
                visible: model.error !== ""
                text: model.error
                font.pixelSize: 15
                color: Theme.warning
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            SecondaryButton {
                objectName: "signInGuest"
                text: L.t("Продолжить без входа")
                enabled: !model.busy
                Layout.fillWidth: true
                onClicked: { model.continueAsGuest(); sheet.dismissed() }
            }
        }
    }
}
