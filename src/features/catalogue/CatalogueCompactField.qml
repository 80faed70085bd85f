import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// The small labelled input of the product sheet: the label above, a plain
// single-line input that shows the label as its placeholder and carries it as
// its accessible name. The text lives with the caller: bind `value`, write
// back in onEdited.
ColumnLayout {
    id: root

    property string label
    property string value
    property alias input: input
    readonly property bool focused: input.activeFocus
    signal edited(string text)

    spacing: 5
    Layout.fillWidth: true

    // The input reads out the label itself.
    KitText {
        decorative: true
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: root.label
        font.pixelSize: 14
        font.weight: Font.Medium
        color: Theme.muted
        wrapMode: Text.Wrap
    }

    Rectangle {
        id: box
        Layout.fillWidth: true
        implicitHeight: Math.max(40, input.implicitHeight + 20)
        radius: 10
        color: Theme.canvas
        border.width: input.activeFocus ? 1.5 : 1
        border.color: input.activeFocus ? Theme.fade(Theme.blue, 0.7) : Theme.line

        KitText {
            decorative: true
            anchors.fill: input
            visible: input.text === "" && input.preeditText === ""
            text: root.label
            font: input.font
            color: Theme.fade(Theme.muted, 0.7)
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        T.TextField {
            id: input
            anchors.fill: parent
            anchors.margins: 10
            text: root.value
            font.pixelSize: 16
            color: Theme.ink
            selectionColor: Theme.fade(Theme.blue, 0.45)
            selectedTextColor: Theme.ink
            horizontalAlignment: TextInput.AlignLeft
            verticalAlignment: TextInput.AlignVCenter
            selectByMouse: true
            background: null
            KeyboardFocus.frame: box
            Accessible.name: root.label
            onTextEdited: root.edited(text)
        }
    }
}
