import QtQuick
import QtQuick.Layouts
import Wallet

// What became of the purchases and returns whose answer was lost: one card
// each (what it was, what happened, a way to see it), and "Понятно". It asks
// for an answer, as an alert dialog does: the veil, Esc and a close button
// do not close it. It may come unasked (a check the program made by itself)
// and be taller than the window, so however it comes it starts at its top
// with the keyboard on its heading, which is no control: a key typed for
// what was there before reads nothing, a screen reader reads the heading
// and then the first outcome, and "Понятно" is the next Tab stop. It is the
// top layer of the window (kind Answer): above every sheet, never under a
// question or an error card (WalletSheets). Only the lock and an account
// change take it away unanswered (what it lists stays kept). Every rule
// lives in DoubtOutcomesModel.
WalletSheet {
    id: sheet

    property string name: "outcomes"
    readonly property alias model: vm
    // Held open until acknowledged (the root view reads it).
    readonly property bool canClose: false
    closable: false
    kind: WalletSheets.Answer
    // The keyboard starts on the heading whenever the sheet comes on top.
    firstFocus: heading.titleItem

    // A press counts only once its card has been seen (WalletSheets.isSeen).
    DoubtOutcomesModel {
        id: vm
        card: sheet.card
        // Told more while up (a press that sent nothing): shown afresh.
        onRestarted: sheet.restart()
    }

    onPresentedChanged: if (presented) vm.reload()
    // Beside whoever else listens (the root view closes the sheet).
    Component.onCompleted: sheet.dismissed.connect(vm.dismissed)

    ColumnLayout {
        objectName: "sheet-" + sheet.name
        width: 600
        spacing: 16
        Accessible.role: Accessible.AlertMessage
        Accessible.name: vm.title
        Accessible.description: vm.subtitle

        // Its title holds the keyboard; Tab goes on to "Понятно".
        SheetHeading {
            id: heading
            Layout.fillWidth: true
            Layout.topMargin: 32
            Layout.leftMargin: 32
            Layout.rightMargin: 56
            title: vm.title
            subtitle: vm.subtitle
            objectName: "outcomesHeading"
            next: acknowledge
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
            // A row's button, taken here where the model is in reach.
            onItemAdded: (index, item) => item.acted.connect(vm.act)
            GlassCard {
                id: row
                required property var modelData
                signal acted(string key)
                objectName: "outcome_" + modelData.name
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                spacing: 8

                KitText {
                    objectName: "outcomeTitle_" + row.modelData.name
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: row.modelData.title
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                KitText {
                    objectName: "outcomeText_" + row.modelData.name
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: row.modelData.text
                    font.pixelSize: 15
                    lineHeight: 1.2
                    color: Theme.muted
                }
                SecondaryButton {
                    objectName: "outcomeAction_" + row.modelData.name
                    visible: row.modelData.action !== ""
                    compact: true
                    text: row.modelData.actionTitle
                    onClicked: row.acted(row.modelData.key)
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
                id: acknowledge
                objectName: "outcomesDone"
                text: L.t("Понятно")
                onClicked: vm.acknowledge()
            }
        }
    }
}
