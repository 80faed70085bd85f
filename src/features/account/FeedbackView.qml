import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Layouts
import Wallet

// The feedback sheet: kind, message and attachments, then the receipt with
// its number. Made once; every presentation starts with an empty form. It
// cannot be closed while a send is on its way.
WalletSheet {
    id: sheet

    property string name: "feedback"
    readonly property alias model: vm
    // Held open while a send is on its way, so its receipt is seen (the
    // root view's sheet host makes closable follow this too).
    readonly property bool canClose: !vm.sending
    closable: canClose

    onPresentedChanged: presented ? vm.reset() : vm.closed()

    FeedbackViewModel { id: vm }

    ColumnLayout {
        objectName: "sheet-" + sheet.name
        width: 640
        spacing: 18

        Item { implicitHeight: 10 }

        SheetHeading {
            title: L.t("Обратная связь")
            subtitle: L.t("Сообщите о проблеме или предложите идею.")
            Layout.leftMargin: 28
            Layout.rightMargin: 56
        }

        ColumnLayout {
            spacing: 18
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.bottomMargin: 28
            Layout.fillWidth: true

            ColumnLayout {
                objectName: "feedbackForm"
                visible: !vm.hasReceipt
                spacing: 18
                Layout.fillWidth: true

                ChoiceGroup {
                    title: L.t("Тип")
                    Layout.fillWidth: true
                    RowLayout {
                        anchors.fill: parent
                        spacing: 10
                        Repeater {
                            model: vm.kinds
                            ChoiceButton {
                                id: choice
                                required property var modelData
                                readonly property bool selected: vm.kind === modelData.value
                                objectName: "feedbackKind_" + modelData.value
                                text: modelData.title
                                chosen: selected
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                color: selected ? "white" : Theme.ink
                                implicitHeight: 44
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                background: GlassCapsule {
                                    tint: choice.selected ? Theme.fade(Theme.action, 0.92) : Theme.glass
                                }
                                onClicked: vm.kind = modelData.value
                            }
                        }
                    }
                }

                KitText {
                    color: Theme.ink
                    text: L.t("Сообщение")
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }

                Rectangle {
                    id: messageBox
                    implicitHeight: 180
                    radius: 16
                    color: Theme.canvas
                    border.width: 1
                    border.color: Theme.line
                    Layout.fillWidth: true

                    B.ScrollView {
                        anchors.fill: parent
                        anchors.margins: 1
                        B.ScrollBar.vertical.policy: B.ScrollBar.AlwaysOff
                        B.TextArea {
                            id: editor
                            objectName: "feedbackMessage"
                            padding: 12
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            font.pixelSize: 16
                            color: Theme.ink
                            selectByMouse: true
                            background: null
                            KeyNavigation.priority: KeyNavigation.BeforeItem
                            KeyboardFocus.frame: messageBox
                            Accessible.name: L.t("Сообщение")
                            Component.onCompleted: text = vm.message
                            onTextChanged: {
                                if (text === vm.message)
                                    return
                                vm.message = text
                                // The model keeps at most 5 000 characters.
                                if (text !== vm.message) {
                                    const at = Math.min(cursorPosition, vm.message.length)
                                    text = vm.message
                                    cursorPosition = at
                                }
                            }
                            Connections {
                                target: vm
                                function onChanged() {
                                    if (editor.text !== vm.message)
                                        editor.text = vm.message
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    spacing: 10
                    Layout.fillWidth: true
                    SecondaryButton {
                        objectName: "feedbackAttach"
                        text: L.t("Прикрепить фото или файл")
                        symbol: "paperclip"
                        enabled: vm.canAttach
                        busy: vm.reading
                        onClicked: vm.chooseFiles()
                    }
                    SecondaryButton {
                        objectName: "feedbackPaste"
                        text: L.t("Вставить фото")
                        symbol: "doc.on.clipboard"
                        enabled: vm.canAttach
                        onClicked: vm.paste()
                    }
                }

                Repeater {
                    model: vm.files
                    RowLayout {
                        required property var modelData
                        required property int index
                        objectName: "feedbackFile_" + index
                        spacing: 10
                        Layout.fillWidth: true
                        KitText {
                            color: Theme.ink
                            text: modelData.name
                            font.pixelSize: 14
                            maximumLineCount: 2
                            wrapMode: Text.WrapAnywhere
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        SecondaryButton {
                            objectName: "feedbackRemove_" + index
                            compact: true
                            text: L.t("Удалить")
                            symbol: "xmark"
                            enabled: !vm.busy
                            Accessible.name: L.t("Удалить") + " " + modelData.name
                            onClicked: vm.remove(modelData.id)
                        }
                    }
                }

                KitText {
                    text: L.t("До 3 файлов: фото, PDF, TXT или LOG. До 2 МБ на файл и 4 МБ всего. Можно вставить фото из буфера обмена.")
                    color: Theme.muted
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }

                KitText {
                    objectName: "feedbackFileError"
                    visible: vm.fileError !== ""
                    text: vm.fileError
                    color: Theme.systemRed
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }

                KitText {
                    text: L.t("Текст, вложения, версия приложения и подтверждённая почта для ответа сохраняются в защищённой админке и передаются администратору по почте и в Telegram. Доставленные вложения хранятся 30 дней. Не прикладывайте пароли, коды и данные карт.")
                    color: Theme.muted
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }

                KitText {
                    objectName: "feedbackCounter"
                    text: vm.counterText
                    color: Theme.muted
                    font.pixelSize: 14
                }
            }

            ColumnLayout {
                objectName: "feedbackReceipt"
                visible: vm.hasReceipt
                spacing: 12
                Layout.fillWidth: true
                RowLayout {
                    spacing: 10
                    Layout.fillWidth: true
                    SymbolIcon {
                        name: vm.receiptSymbol
                        color: Theme.blue
                        size: 18
                        Layout.alignment: Qt.AlignTop
                    }
                    KitText {
                        objectName: "feedbackReceiptNote"
                        text: vm.receiptNote
                        color: Theme.blue
                        font.pixelSize: 16
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                B.TextField {
                    objectName: "feedbackReceiptNumber"
                    text: vm.receiptNumber
                    readOnly: true
                    selectByMouse: true
                    font.family: "monospace"
                    font.pixelSize: 14
                    color: Theme.ink
                    background: null
                    padding: 0
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            RowLayout {
                Layout.fillWidth: true
                SecondaryButton {
                    objectName: "feedbackClose"
                    text: vm.hasReceipt ? L.t("Готово") : L.t("Отмена")
                    enabled: !vm.busy
                    onClicked: sheet.dismiss()
                }
                Item { Layout.fillWidth: true }
                PrimaryButton {
                    objectName: "feedbackSend"
                    visible: !vm.hasReceipt
                    text: L.t("Отправить")
                    enabled: vm.canSend
                    busy: vm.busy
                    onClicked: vm.send()
                }
            }
        }
    }
}
