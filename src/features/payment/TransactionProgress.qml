import QtQuick
import QtQuick.Layouts
import Wallet

// The service's step log: one row per step in the service's order, the
// customer message, and when it was last checked.
ColumnLayout {
    id: progress

    // [{title, symbol, symbolTone, titleTone, note, noteTone}]
    property var steps: []
    property string message
    property bool failed: false
    property string checked

    function toneColor(tone) {
        switch (tone) {
        case "muted": return Theme.muted
        case "blue": return Theme.blue
        case "green": return Theme.systemGreen
        case "red": return Theme.systemRed
        default: return Theme.ink
        }
    }

    objectName: "transactionProgress"
    spacing: 10

    // Rows by position: a step code that repeats is one more row.
    Repeater {
        model: progress.steps.length
        RowLayout {
            required property int index
            readonly property var step: progress.steps[index]
            objectName: "transactionStep_" + index
            Layout.fillWidth: true
            spacing: 10
            SymbolIcon { name: step.symbol; size: 14; color: progress.toneColor(step.symbolTone) }
            KitText { text: step.title; font.pixelSize: 14; color: progress.toneColor(step.titleTone) }
            Item { Layout.fillWidth: true }
            KitText {
                visible: step.note !== ""
                text: step.note
                font.pixelSize: 14
                color: progress.toneColor(step.noteTone)
            }
        }
    }
    KitText {
        objectName: "transactionMessage"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: progress.message
        font.pixelSize: 14
        color: progress.failed ? Theme.systemRed : Theme.muted
    }
    KitText {
        text: progress.checked
        font.pixelSize: 14
        color: Theme.muted
    }
}
