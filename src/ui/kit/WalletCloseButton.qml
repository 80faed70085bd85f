import QtQuick
import QtQuick.Templates as T
import Wallet

// The round close button of sheets and notice cards: "xmark" on a faint ink
// circle, which is also its hit shape. Tooltip and accessible name "Закрыть".
T.AbstractButton {
    id: control

    implicitWidth: 30
    implicitHeight: 30
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    containmentMask: ShapeMask { width: control.width; height: control.height }
    opacity: down ? 0.7 : 1
    Accessible.role: Accessible.Button
    Accessible.name: L.t("Закрыть")
    Accessible.onPressAction: KitActions.press(control)

    background: Rectangle {
        radius: width / 2
        color: Theme.fade(Theme.ink, control.hovered ? 0.14 : 0.1)
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: "xmark"
            size: 13
            color: Theme.ink
        }
    }

    KitToolTip {
        visible: control.hovered
        text: L.t("Закрыть")
    }
}
