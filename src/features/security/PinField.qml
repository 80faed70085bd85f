import QtQuick
import QtQuick.Layouts
import Wallet

// The 4-digit PIN: four cells filled with dots over a hidden password input.
// The caller owns the digits (value / onEdited) and the feedback (visual:
// "idle", "checking", "wrong", "success"; heldDots >= 0 keeps that many dots
// while the value is already empty). Cells always fill left to right.
ColumnLayout {
    id: root

    property string title
    property string value
    property string visual: "idle"
    property int heldDots: -1
    property bool focusOnAppear: false
    signal edited(string text)

    readonly property int filled: heldDots >= 0 ? heldDots : value.length
    readonly property color accent: visual === "success" ? Theme.credit
                                   : visual === "wrong" ? Theme.warning : "transparent"
    spacing: 9

    // A field the customer cannot see (its block hidden: a confirmation by
    // code or by hint) never takes the focus, nor the keys: no attempt is
    // ever sent from it.
    function takeFocus() { if (root.visible) input.forceActiveFocus() }

    onVisualChanged: {
        if (visual === "idle")
            takeFocus()
        else if (visual === "wrong" && !Motion.reduceMotion)
            shake.restart()
    }
    // A field that appears later (its block was hidden at creation) takes the
    // focus when it shows.
    Component.onCompleted: if (focusOnAppear) takeFocus()
    onVisibleChanged: if (visible && focusOnAppear) takeFocus()

    KitText {
        text: root.title
        decorative: true
        font.pixelSize: 16
        font.weight: Font.Medium
        color: Theme.muted
    }

    Item {
        id: area
        implicitWidth: 254
        implicitHeight: 64
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        TextInput {
            id: input
            objectName: "pinInput"
            anchors.fill: parent
            opacity: 0.01
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhDigitsOnly
            text: root.value
            // Hidden, it lets the focus go and takes no key.
            enabled: root.visible
            activeFocusOnTab: true
            // The input itself is not drawn: the ring goes round the cells.
            KeyboardFocus.frame: cells
            KeyboardFocus.radius: 14
            Accessible.role: Accessible.EditableText
            Accessible.name: root.title
            Accessible.passwordEdit: true
            onTextEdited: {
                if (root.visible)
                    root.edited(text)
                // What the caller refused (letters, a fifth digit, typing
                // during feedback) does not stay in the input.
                if (text !== root.value)
                    text = root.value
            }
            // The caller may refuse what was typed: show its value again.
            Connections {
                target: root
                function onValueChanged() { if (input.text !== root.value) input.text = root.value }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.takeFocus()
        }

        Row {
            id: cells
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            opacity: root.visual === "success" && !Motion.reduceMotion ? 0.16 : 1
            scale: root.visual === "success" && !Motion.reduceMotion ? 0.94 : 1
            Behavior on opacity { NumberAnimation { duration: 240; easing.type: Easing.InQuad } }
            transform: Translate { id: shift }
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    readonly property bool dot: index < root.filled
                    readonly property bool active: input.activeFocus && index === Math.min(root.filled, 3)
                    width: 56
                    height: 64
                    radius: 14
                    color: Theme.canvas
                    border.width: root.visual === "success" || root.visual === "wrong" || active ? 1.5 : 1
                    border.color: root.visual === "success" ? Theme.credit
                                : root.visual === "wrong" ? Theme.warning
                                : active ? Theme.fade(Theme.blue, 0.7)
                                : dot ? Theme.fade(Theme.blue, 0.45) : Theme.line
                    Rectangle {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        radius: 6
                        visible: opacity > 0
                        opacity: parent.dot ? 1 : 0
                        color: root.accent.a > 0 ? root.accent : Theme.ink
                        Behavior on opacity { NumberAnimation { duration: 160 } }
                        SequentialAnimation on anchors.verticalCenterOffset {
                            running: root.visual === "checking" && !Motion.reduceMotion
                            loops: Animation.Infinite
                            PauseAnimation { duration: index * 80 }
                            NumberAnimation { to: -6; duration: 420; easing.type: Easing.InOutQuad }
                            NumberAnimation { to: 0; duration: 420; easing.type: Easing.InOutQuad }
                        }
                    }
                }
            }
        }
        SequentialAnimation {
            id: shake
            NumberAnimation { target: shift; property: "x"; to: -10; duration: 60 }
            NumberAnimation { target: shift; property: "x"; to: 8; duration: 80 }
            NumberAnimation { target: shift; property: "x"; to: -5; duration: 80 }
            NumberAnimation { target: shift; property: "x"; to: 3; duration: 80 }
            NumberAnimation { target: shift; property: "x"; to: -1; duration: 80 }
            NumberAnimation { target: shift; property: "x"; to: 0; duration: 80 }
        }
        SymbolIcon {
            anchors.centerIn: cells
            visible: root.visual === "success"
            name: "checkmark"
            size: 44
            color: Theme.credit
        }
    }
}
