import QtQuick
import QtQuick.Templates as T
import Wallet

// A labelled on/off switch; a screen reader's toggle acts as a click.
T.Switch {
    id: control

    focusPolicy: Qt.StrongFocus
    implicitWidth: implicitIndicatorWidth + spacing + label.implicitWidth
    implicitHeight: Math.max(28, label.implicitHeight)
    spacing: 12
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: KitActions.press(control)
    Accessible.onPressAction: KitActions.press(control)

    indicator: Rectangle {
        x: control.mirrored ? control.width - width : 0
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 44
        implicitHeight: 26
        radius: 13
        color: control.checked ? Theme.action : Theme.line
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.blue
        Rectangle {
            width: 20
            height: 20
            radius: 10
            y: 3
            x: control.checked ? parent.width - width - 3 : 3
            color: "white"
            Behavior on x { enabled: !Motion.reduceMotion; NumberAnimation { duration: 150 } }
        }
    }
    contentItem: KitText {
        id: label
        decorative: true
        leftPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
        rightPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font.pixelSize: 15
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }
}
