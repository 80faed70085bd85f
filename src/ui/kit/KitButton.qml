import QtQuick
import QtQuick.Templates as T
import Wallet

// What the three button styles share: the press-and-hover response (scale,
// brightness, opacity; ButtonResponse holds the rules), the label parts and
// what assistive technology reads and does: the title names the button
// unless it sets its own Accessible.name, and a press (or toggle) from a
// screen reader or voice control acts exactly as a click.
T.Button {
    id: control

    property alias responseStyle: response.style
    property string symbol
    property string trailingSymbol
    property bool busy: false
    // Draw the hovered or pressed state without the pointer (the kit gallery).
    property bool previewHover: false
    property bool previewPress: false
    // Raised brightness while hovered; animated with the hover.
    property real glow: response.brightness

    // One choice of several (a page tab, a chip, a payment method):
    // `oneOfSeveral` set, `isChosen` while it is the chosen one. It reads
    // out as checked through the control's own checked state, since the
    // control writes that state over Accessible.checked when it completes
    // and when a screen reader comes on. A click leaves the choosing to the
    // click handler.
    property bool oneOfSeveral: false
    property bool isChosen: false

    checkable: oneOfSeveral
    checked: isChosen
    onToggled: if (oneOfSeveral) checked = Qt.binding(() => control.isChosen)

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    opacity: response.opacity
    Accessible.name: text
    Accessible.onPressAction: KitActions.press(control)

    // Only a checkable button offers the toggle action.
    Connections {
        target: control.checkable ? control.Accessible : null
        function onToggleAction() { KitActions.press(control) }
    }

    Behavior on opacity {
        enabled: response.animationMs > 0
        NumberAnimation { duration: response.animationMs; easing.type: Easing.OutCubic }
    }
    Behavior on glow {
        enabled: !Motion.reduceMotion
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    ButtonResponse {
        id: response
        width: control.width
        height: control.height
        enabled: control.enabled
        hovered: control.hovered || control.previewHover
        pressed: control.down || control.previewPress
        reduceMotion: Motion.reduceMotion
    }

    transform: Scale {
        origin.x: control.width / 2
        origin.y: control.height / 2
        xScale: response.xScale
        yScale: response.yScale
        Behavior on xScale {
            enabled: response.animationMs > 0
            NumberAnimation {
                duration: response.animationMs
                easing.type: response.pressChange ? Easing.OutBack : Easing.OutCubic
                easing.overshoot: 0.9
            }
        }
        Behavior on yScale {
            enabled: response.animationMs > 0
            NumberAnimation {
                duration: response.animationMs
                easing.type: response.pressChange ? Easing.OutBack : Easing.OutCubic
                easing.overshoot: 0.9
            }
        }
    }

    layer.enabled: glow > 0.0005
    layer.smooth: true
    layer.effect: ShaderEffect {
        property real amount: control.glow
        fragmentShader: "qrc:/qt/qml/Wallet/ui/kit/shaders/brightness.frag.qsb"
    }
}
