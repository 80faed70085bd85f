import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// The labelled single-line input of every form. The text lives with the
// caller: bind `value`, write back in onEdited.
//     Field { title: L.t("Сумма"); placeholder: "100–15 000"; value: vm.amount; onEdited: vm.amount = text }
ColumnLayout {
    id: root

    property string title
    property string placeholder
    property string value
    property alias input: input
    readonly property bool focused: input.activeFocus
    signal edited(string text)
    signal accepted()

    spacing: 9
    Layout.fillWidth: true

    KitText {
        horizontalAlignment: Text.AlignLeft
        visible: root.title !== ""
        text: root.title
        font.pixelSize: 16
        font.weight: Font.Medium
        color: Theme.muted
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    Rectangle {
        id: box
        Layout.fillWidth: true
        implicitWidth: 240
        implicitHeight: Math.max(52, input.implicitHeight + 28)
        radius: 12
        color: Theme.canvas

        // 0 → 1 as the input takes focus.
        property real focusLevel: input.activeFocus ? 1 : 0
        Behavior on focusLevel {
            enabled: !Motion.reduceMotion
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1 + 0.5 * box.focusLevel
            border.color: box.focusLevel > 0.5 ? Theme.fade(Theme.blue, 0.7 * box.focusLevel)
                                               : Theme.line
        }

        // A click anywhere on the box goes to the input.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: (mouse) => {
                input.forceActiveFocus()
                mouse.accepted = false
            }
        }

        // The input reads out the placeholder itself.
        KitText {
            decorative: true
            horizontalAlignment: Text.AlignLeft
            anchors.fill: input
            visible: input.text === "" && input.preeditText === ""
            text: root.placeholder
            font: input.font
            color: Theme.fade(Theme.muted, 0.7)
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        T.TextField {
            id: input
            anchors.fill: parent
            anchors.margins: 14
            text: root.value
            font.pixelSize: 20
            color: Theme.ink
            selectionColor: Theme.fade(Theme.blue, 0.45)
            selectedTextColor: Theme.ink
            horizontalAlignment: TextInput.AlignLeft
            verticalAlignment: TextInput.AlignVCenter
            selectByMouse: true
            background: null
            // The focus ring goes round the box.
            KeyboardFocus.frame: box
            Accessible.name: root.title !== "" ? root.title : root.placeholder
            Accessible.description: root.title !== "" ? root.placeholder : ""
            // Typed, or set by assistive technology (which writes the text
            // without an edit of its own): both reach the caller.
            onTextChanged: if (text !== root.value) root.edited(text)
            onAccepted: root.accepted()
        }
    }
}
