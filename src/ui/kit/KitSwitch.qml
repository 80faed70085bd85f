import QtQuick
import QtQuick.Layouts
import Wallet

// A setting that is on or off: the title and a track with its knob, turned by
// a click, Space, Return or a screen reader's press or toggle. Assistive
// technology reads it as a button that is checked while on: Qt 6.4 names no
// switch, and its own switch speaks of itself as a check box. The state
// lives with the caller: bind `checked`, turn it in onClicked.
//     KitSwitch { text: L.t("Оплатить с баланса"); checked: vm.on; onClicked: vm.on = !checked }
// `trackFirst` puts the track before the title (else at the trailing side).
Item {
    id: control

    property string text
    property bool checked: false
    property bool trackFirst: false
    property font font
    readonly property bool hovered: hover.hovered
    readonly property bool down: tap.pressed
    signal clicked()

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(36, row.implicitHeight)
    opacity: enabled ? (down ? 0.85 : 1) : 0.5
    font.pixelSize: 16
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.focusable: true
    Accessible.focused: activeFocus
    Accessible.onPressAction: KitActions.press(control)
    Accessible.onToggleAction: KitActions.press(control)

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                KitActions.press(control)
            event.accepted = true
        }
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        id: tap
        onTapped: {
            control.forceActiveFocus()
            KitActions.press(control)
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 12
        layoutDirection: control.trackFirst ? Qt.RightToLeft : Qt.LeftToRight

        // The switch reads out its title itself.
        KitText {
            decorative: true
            text: control.text
            font: control.font
            color: Theme.ink
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Rectangle {
            implicitWidth: 44
            implicitHeight: 26
            radius: 13
            color: control.checked ? Theme.action : Theme.fade(Theme.ink, 0.18)
            Rectangle {
                width: 20
                height: 20
                radius: 10
                y: 3
                x: control.checked !== control.LayoutMirroring.enabled ? parent.width - width - 3 : 3
                color: "white"
                Behavior on x { enabled: !Motion.reduceMotion; NumberAnimation { duration: 150 } }
            }
        }
    }
}
