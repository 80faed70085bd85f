import QtQuick
import QtQuick.Layouts
import Wallet

// The full-window confirmation of a new launch or a locked session: the PIN
// gate when the account has a PIN, else a one-time code to a confirmed
// contact, else the hint to sign in again; then the repeat sign-in, guest
// mode and sign-out. While no status of the run could be read it says only
// that the service cannot be reached and that it tries again, with a retry
// at hand. Made afresh each time the overlay shows.
Rectangle {
    id: root

    readonly property string title: model.awaiting ? L.t("Нет связи с Dodazu") : L.t("Подтвердите вход")

    color: Theme.canvas
    Accessible.role: Accessible.Dialog
    Accessible.name: root.title

    SessionConfirmationModel { id: model }

    // Every key reaches the confirmation alone: once made, it takes the
    // focus from whatever held it (a control of the dashboard it hides),
    // unless one of its own controls has taken it already.
    function holdFocus() {
        for (let item = root.Window.activeFocusItem; item; item = item.parent) {
            if (item === root)
                return
        }
        root.forceActiveFocus()
    }
    Component.onCompleted: Qt.callLater(root.holdFocus)

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: page
            width: scroll.width
            height: Math.max(scroll.height, card.implicitHeight + 48)

            DarkGlassSurface {
                id: card
                radius: 24
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, root.width >= 900 ? 1000 : 720)
                implicitHeight: body.implicitHeight + 56

                ColumnLayout {
                    id: body
                    anchors.fill: parent
                    anchors.margins: 28
                    spacing: 28

                    RowLayout {
                        spacing: 14
                        Layout.fillWidth: true
                        BrandIcon { size: 56 }
                        ColumnLayout {
                            spacing: 3
                            WalletWordmark { size: 20 }
                            KitText { text: "Dodazu"; color: Theme.muted }
                        }
                        Item { Layout.fillWidth: true }
                    }

                    GridLayout {
                        columns: root.width >= 900 ? 2 : 1
                        columnSpacing: 40
                        rowSpacing: 20
                        Layout.fillWidth: true

                        ColumnLayout {
                            spacing: 20
                            Layout.preferredWidth: root.width >= 900 ? 320 : -1
                            Layout.maximumWidth: root.width >= 900 ? 320 : 10000
                            Layout.fillWidth: root.width < 900
                            Layout.alignment: Qt.AlignTop
                            KitText {
                                objectName: "confirmationTitle"
                                heading: true
                                text: root.title
                                font.pixelSize: 34
                                font.weight: Font.DemiBold
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            KitText {
                                text: model.awaiting
                                      ? L.t("Сервис сейчас недоступен. Dodazu повторяет попытку сам и продолжит, как только получит ответ.")
                                      : L.t("Новая сессия Dodazu. Подтвердите вход один раз, чтобы продолжить.")
                                font.pixelSize: 16
                                color: Theme.muted
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            KitText {
                                objectName: model.awaiting ? "awaitingPin" : ""
                                visible: !model.awaiting || model.pinExpected
                                text: model.awaiting ? L.t("Когда связь появится, Dodazu попросит код-пароль.")
                                                     : L.t("Подтверждение действует до полного закрытия приложения.")
                                font.pixelSize: 14
                                color: Theme.muted
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }

                        ColumnLayout {
                            spacing: 24
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop

                            // Nothing of the account: the service is asked again
                            // by itself (every few seconds) or now.
                            ColumnLayout {
                                objectName: "awaitingService"
                                visible: model.awaiting
                                spacing: 16
                                Layout.fillWidth: true
                                RowLayout {
                                    spacing: 12
                                    Layout.fillWidth: true
                                    KitSpinner {
                                        size: 20
                                        Accessible.ignored: true
                                    }
                                    KitText {
                                        objectName: "awaitingRetrying"
                                        text: L.t("Повторяем попытку подключения…")
                                        font.pixelSize: 17
                                        wrapMode: Text.Wrap
                                        Layout.fillWidth: true
                                    }
                                }
                                PrimaryButton {
                                    id: retryButton
                                    objectName: "confirmationRetry"
                                    text: L.t("Повторить сейчас")
                                    symbol: "arrow.clockwise"
                                    busy: model.busy
                                    enabled: !model.busy
                                    onClicked: model.retry()
                                    Component.onCompleted: if (visible) forceActiveFocus()
                                    onVisibleChanged: if (visible) forceActiveFocus()
                                }
                            }

                            ColumnLayout {
                                objectName: "pinGate"
                                visible: model.showGate
                                spacing: 16
                                Layout.fillWidth: true
                                PinField {
                                    objectName: "pinGateField"
                                    title: L.t("Введите код-пароль")
                                    value: model.pin
                                    visual: model.visual
                                    heldDots: model.heldDots
                                    focusOnAppear: true
                                    onEdited: text => model.pin = text
                                }
                                KitText {
                                    objectName: "pinAttempts"
                                    visible: model.attemptsText !== ""
                                    text: model.attemptsText
                                    font.pixelSize: 15
                                    color: Theme.warning
                                    wrapMode: Text.Wrap
                                    Layout.fillWidth: true
                                }
                                KitText {
                                    text: L.t("Код один для вашего аккаунта на всех устройствах. Он открывает Dodazu без письма с кодом.")
                                    font.pixelSize: 14
                                    color: Theme.muted
                                    wrapMode: Text.Wrap
                                    Layout.fillWidth: true
                                }
                                Flow {
                                    spacing: 10
                                    Layout.fillWidth: true
                                    PrimaryButton {
                                        objectName: "pinUnlock"
                                        text: L.t("Войти")
                                        enabled: model.canUnlock
                                        onClicked: model.unlock()
                                    }
                                    SecondaryButton {
                                        objectName: "pinForgot"
                                        text: L.t("Забыли код?")
                                        enabled: !model.busy
                                        onClicked: model.forget()
                                    }
                                }
                            }

                            KitText {
                                objectName: "pinExhausted"
                                visible: model.exhausted
                                text: L.t("Слишком много попыток.")
                                font.pixelSize: 15
                                color: Theme.warning
                                Layout.fillWidth: true
                            }
                            Loader {
                                // Made anew whenever it shows, so it fills the confirmed contact.
                                active: model.showCode
                                visible: active
                                Layout.fillWidth: true
                                sourceComponent: VerificationView {
                                    reauthenticating: true
                                    showTitle: false
                                }
                            }
                            KitText {
                                visible: model.showHint
                                text: L.t("Войдите снова через Google или Яндекс либо выйдите из аккаунта и войдите по коду из письма.")
                                font.pixelSize: 15
                                color: Theme.muted
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }

                            KitText {
                                visible: !model.awaiting
                                text: L.t("Можно также повторить вход прежним провайдером. Выберите тот же аккаунт, чтобы остаться в своём Dodazu.")
                                font.pixelSize: 14
                                color: Theme.muted
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            SecondaryButton {
                                objectName: "confirmationRepeatSignIn"
                                visible: !model.awaiting
                                text: L.t("Повторить вход через Google или Яндекс")
                                enabled: !model.busy
                                Layout.fillWidth: true
                                onClicked: model.repeatSignIn()
                            }
                            SecondaryButton {
                                objectName: "confirmationGuest"
                                text: L.t("Продолжить без входа")
                                enabled: !model.busy
                                Layout.fillWidth: true
                                onClicked: model.continueAsGuest()
                            }
                            SecondaryButton {
                                objectName: "confirmationSignOut"
                                text: L.t("Выйти из аккаунта")
                                enabled: !model.busy
                                Layout.fillWidth: true
                                onClicked: model.signOut()
                            }
                        }
                    }
                }
            }
        }
    }
}
