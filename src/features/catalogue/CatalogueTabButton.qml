import QtQuick
import QtQuick.Templates as T
import Wallet

// A choice capsule of the catalogue page (family tabs, brand chips): a
// filled accent capsule when selected, glass otherwise; dimmed while
// pressed. One choice of its rail: a radio button, checked while selected.
//     CatalogueTabButton { text: L.t("Ключи игр"); selected: vm.family === "keys"; onClicked: ... }
T.RadioButton {
    id: control

    property bool selected: false

    // What is drawn and read follows `selected`; a click only asks for it.
    checked: selected
    autoExclusive: false
    onToggled: checked = Qt.binding(() => control.selected)
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    font.pixelSize: 17
    font.weight: Font.DemiBold
    leftPadding: 18
    rightPadding: 18
    topPadding: 12
    bottomPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    containmentMask: ShapeMask { width: control.width; height: control.height }
    opacity: down ? 0.75 : 1

    KeyboardFocus.radius: height / 2
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: KitActions.press(control)
    Accessible.onToggleAction: KitActions.press(control)

    indicator: null

    contentItem: KitText {
        decorative: true
        text: control.text
        font: control.font
        color: control.selected ? "white" : Theme.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Item {
        GlassCapsule {
            anchors.fill: parent
            visible: !control.selected
            tint: control.hovered ? Qt.lighter(Theme.glass, 1.6) : Theme.glass
        }
        Rectangle {
            anchors.fill: parent
            visible: control.selected
            radius: height / 2
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.fade(Theme.action, 0.9) }
                GradientStop { position: 1; color: Theme.action }
            }
            border.width: 1
            border.color: Theme.fade(Theme.blue, 0.65)
        }
    }
}
