import QtQuick
import QtQuick.Templates as T
import Wallet

// A choice capsule of the catalogue page (family tabs, brand chips): a
// filled accent capsule when selected, glass otherwise; dimmed while
// pressed. The selected one says so to assistive technology.
//     CatalogueTabButton { text: L.t("Ключи игр"); selected: vm.family === "keys"; onClicked: ... }
T.Button {
    id: control

    property bool selected: false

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

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: KitActions.press(control)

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
        // The keyboard focus ring.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            visible: control.visualFocus
            color: "transparent"
            border.width: 2
            border.color: Theme.blue
        }
    }
}
