import QtQuick
import QtQuick.Layouts
import Wallet

// The chosen saved Steam login as one large button; it opens the searchable
// list of saved logins. The owner keeps the selection and writes it back in
// onChosen.
WalletPlainButton {
    id: picker

    property string selection
    property var accounts: []
    signal chosen(string login)

    readonly property SteamAccountPickerModel model: pickerModel

    objectName: "steamAccountPicker"
    padding: 20
    implicitHeight: Math.max(86, implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: L.t("Steam-аккаунт")
    description: pickerModel.accessibleValue
    opens: "list"

    SteamAccountPickerModel {
        id: pickerModel
        selection: picker.selection
        accounts: picker.accounts
        onChosen: (login) => picker.chosen(login)
    }

    onClicked: pickerModel.open()

    background: DarkGlassSurface { radius: 20; highlighted: true }
    contentItem: RowLayout {
        spacing: 16
        SymbolIcon { name: "gamecontroller.fill"; size: 28; color: Theme.blue }
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            KitText {
                color: Theme.ink
                objectName: "steamPickerTitle"
                decorative: true
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: pickerModel.title
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            KitText {
                objectName: "steamPickerSubtitle"
                decorative: true
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: pickerModel.subtitle
                font.pixelSize: 15
                color: Theme.muted
            }
        }
        SymbolIcon { name: "chevron.down.circle.fill"; size: 28; color: Theme.blue }
    }

    // The list of saved logins.
    WalletSheet {
        presented: pickerModel.showing
        onDismissed: pickerModel.showing = false

        ColumnLayout {
            objectName: "sheet-steamAccounts"
            width: 560
            spacing: 20

            Item { implicitHeight: 8 }
            SheetHeading {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 56
                title: L.t("Выберите аккаунт")
                subtitle: L.t("Выберите Steam-логин для пополнения.")
            }
            Field {
                objectName: "steamAccountSearch"
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                title: L.t("Поиск аккаунта")
                placeholder: L.t("Название или логин Steam")
                value: pickerModel.search
                onEdited: (text) => pickerModel.search = text
            }
            Flickable {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                implicitHeight: pickerModel.listHeight
                contentHeight: rows.implicitHeight + 16
                boundsBehavior: Flickable.StopAtBounds
                // The logins are the radio buttons of one group.
                Accessible.role: Accessible.Grouping
                Accessible.name: L.t("Выберите аккаунт")
                clip: true
                ColumnLayout {
                    id: rows
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 10
                    Repeater {
                        model: pickerModel.matches
                        ChoiceButton {
                            id: row
                            required property var modelData
                            objectName: "steamAccountRow_" + modelData.login
                            Layout.fillWidth: true
                            padding: 16
                            implicitHeight: Math.max(76, implicitContentHeight + 32)
                            Accessible.name: modelData.accessibleName
                            chosen: modelData.selected
                            background: DarkGlassSurface { radius: 18; highlighted: row.modelData.selected }
                            contentItem: RowLayout {
                                spacing: 14
                                SymbolIcon { name: "gamecontroller.fill"; size: 24; color: Theme.blue }
                                ColumnLayout {
                                    spacing: 5
                                    Layout.fillWidth: true
                                    KitText { color: Theme.ink; decorative: true; text: row.modelData.name; font.pixelSize: 18; font.weight: Font.DemiBold; Layout.fillWidth: true; elide: Text.ElideRight }
                                    KitText { decorative: true; text: row.modelData.login; font.pixelSize: 15; color: Theme.muted; Layout.fillWidth: true; elide: Text.ElideRight }
                                }
                                SymbolIcon { visible: row.modelData.selected; name: "checkmark.circle.fill"; size: 24; color: Theme.blue }
                            }
                            onClicked: pickerModel.choose(modelData.login)
                        }
                    }
                    KitText {
                        visible: pickerModel.matches.length === 0
                        Layout.margins: 24
                        Layout.alignment: Qt.AlignHCenter
                        text: L.t("Аккаунты не найдены")
                        color: Theme.muted
                    }
                }
            }
            RowLayout {
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.bottomMargin: 28
                Item { Layout.fillWidth: true }
                SecondaryButton {
                    objectName: "steamAccountsCancel"
                    text: L.t("Отмена")
                    onClicked: pickerModel.showing = false
                }
            }
        }
    }
}
