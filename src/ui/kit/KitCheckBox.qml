import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// A box to tick, with its label wrapping beside it. The state lives with the
// caller: bind `checked`, write back in onToggled. The whole row is the hit
// area; Space and a screen reader's toggle act as a click.
//     KitCheckBox { text: L.t("Принимаю условия"); checked: vm.consent; onToggled: vm.consent = checked }
T.CheckBox {
    id: control

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    spacing: 12
    font.pixelSize: 15
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.5
    Layout.fillWidth: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: KitActions.press(control)
    Accessible.onToggleAction: KitActions.press(control)

    indicator: Rectangle {
        x: control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + Math.max(0, (control.availableHeight - height) / 2)
        implicitWidth: 22
        implicitHeight: 22
        radius: 6
        color: control.checked ? Theme.action : Theme.canvas
        border.width: 1
        border.color: control.checked || control.hovered ? Theme.blue : Theme.line
        SymbolIcon {
            anchors.centerIn: parent
            visible: control.checked
            name: "checkmark"
            size: 14
            color: "white"
        }
    }

    // The box reads out its label itself.
    contentItem: KitText {
        decorative: true
        leftPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
        rightPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: Theme.ink
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }
}
