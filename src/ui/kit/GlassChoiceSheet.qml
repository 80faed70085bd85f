import QtQuick
import QtQuick.Layouts
import Wallet

// The picker's sheet: the title, a search field and the matching options
// (80 pt each, 80 to 300 pt in all, scrolling beyond); choosing an option
// closes it. Only GlassChoicePicker creates it.
WalletSheet {
    id: sheet

    property string title
    property string selection
    property var choices: []
    signal chosen(string id)

    closable: true
    onDismissed: presented = false
    onPresentedChanged: if (presented) search.value = ""

    GlassChoiceModel {
        id: model
        choices: sheet.choices
        selection: sheet.selection
        query: search.value
    }

    ColumnLayout {
        width: 530
        spacing: 16

        Item { implicitHeight: 8 }

        KitText {
            heading: true
            horizontalAlignment: Text.AlignLeft
            text: sheet.title
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: Theme.ink
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 56
        }

        Field {
            id: search
            objectName: "choiceSearch"
            title: L.t("Поиск")
            placeholder: L.t("Поиск")
            onEdited: (text) => value = text
            Layout.leftMargin: 24
            Layout.rightMargin: 24
        }

        ListView {
            id: list
            objectName: "choiceList"
            Layout.fillWidth: true
            Layout.preferredHeight: model.listHeight
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            clip: true
            spacing: 10
            topMargin: 8
            bottomMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            model: model
            // The options are radio buttons of a group named by the title.
            Accessible.role: Accessible.Grouping
            Accessible.name: sheet.title

            delegate: ChoiceButton {
                id: row
                required property string choiceId
                required property string title
                required property string detail
                required property bool selected
                required property int index

                objectName: "choice_" + choiceId
                KeyboardFocus.order: index
                width: ListView.view.width - 16
                x: 8
                implicitHeight: Math.max(64, rowFace.implicitHeight + 32)
                padding: 16
                Accessible.name: title
                Accessible.description: detail
                chosen: selected
                background: DarkGlassSurface { radius: 16; highlighted: row.selected }
                contentItem: RowLayout {
                    id: rowFace
                    spacing: 8
                    ColumnLayout {
                        spacing: 5
                        Layout.fillWidth: true
                        KitText {
                            decorative: true
                            horizontalAlignment: Text.AlignLeft
                            text: row.title
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: Theme.ink
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        KitText {
                            decorative: true
                            horizontalAlignment: Text.AlignLeft
                            visible: row.detail !== ""
                            text: row.detail
                            font.pixelSize: 14
                            color: Theme.muted
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    SymbolIcon {
                        visible: row.selected
                        name: "checkmark.circle.fill"
                        size: 17
                        color: Theme.blue
                    }
                }
                onClicked: {
                    sheet.chosen(choiceId)
                    sheet.dismiss()
                }
            }

            KitText {
                anchors.centerIn: parent
                visible: list.count === 0
                text: L.t("Ничего не найдено")
                font.pixelSize: 16
                color: Theme.muted
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Item { Layout.fillWidth: true }
            SecondaryButton {
                objectName: "choiceCancel"
                text: L.t("Отмена")
                onClicked: sheet.dismiss()
            }
        }

        Item { implicitHeight: 8 }
    }
}
