import QtQuick
import QtQuick.Layouts
import Wallet

// What became of the purchases and returns whose answer was lost: one card
// each (what it was, what happened, a way to see it), and "Понятно". It
// stays until the customer closes it; every rule lives in DoubtOutcomesModel.
WalletSheet {
    id: sheet

    property string name: "outcomes"
    readonly property alias model: vm

    DoubtOutcomesModel { id: vm }

    onPresentedChanged: if (presented) vm.reload()
    // Whoever else listens (the root view closes the sheet).
    Connections {
        target: sheet
        function onDismissed() { vm.dismissed() }
    }

    ColumnLayout {
        objectName: "sheet-" + sheet.name
        width: 600
        spacing: 16

        SheetHeading {
            Layout.fillWidth: true
            Layout.topMargin: 32
            Layout.leftMargin: 32
            Layout.rightMargin: 56
            title: vm.title
            subtitle: vm.subtitle
        }

        KitText {
            objectName: "outcomesNothingSent"
            visible: vm.nothingSent
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            wrapMode: Text.Wrap
            text: vm.nothingSentText
            font.pixelSize: 16
            font.weight: Font.DemiBold
            lineHeight: 1.2
            color: Theme.warning
        }

        Repeater {
            model: vm.rows
            GlassCard {
                required property var modelData
                objectName: "outcome_" + modelData.name
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                spacing: 8

                KitText {
                    objectName: "outcomeTitle_" + modelData.name
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: modelData.title
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                KitText {
                    objectName: "outcomeText_" + modelData.name
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: modelData.text
                    font.pixelSize: 15
                    lineHeight: 1.2
                    color: Theme.muted
                }
                SecondaryButton {
                    objectName: "outcomeAction_" + modelData.name
                    visible: modelData.action !== ""
                    compact: true
                    text: modelData.actionTitle
                    onClicked: vm.act(modelData.key)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.bottomMargin: 32
            Item { Layout.fillWidth: true }
            PrimaryButton {
                objectName: "outcomesDone"
                text: L.t("Понятно")
                onClicked: vm.done()
            }
        }
    }
}
