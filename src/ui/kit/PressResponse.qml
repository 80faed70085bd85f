import QtQuick
import QtQuick.Templates as T
import Wallet

// The press-and-hover response every kit button wears, whatever kind of
// control it is (a button, one choice of several, a page tab): the scale,
// brightness and opacity that ButtonResponse rules, animated unless motion
// is reduced. The control takes them over:
//     T.RadioButton {
//         id: control
//         opacity: response.fade
//         transform: Scale {
//             origin.x: control.width / 2; origin.y: control.height / 2
//             xScale: response.xScale; yScale: response.yScale
//         }
//         layer.enabled: response.layered
//         layer.smooth: true
//         layer.effect: response.effect
//         PressResponse { id: response; control: control; style: ButtonResponse.Plain }
//     }
QtObject {
    id: root

    required property T.AbstractButton control
    property int style: ButtonResponse.Plain
    // Draw the hovered or pressed state without the pointer (the kit gallery).
    property bool previewHover: false
    property bool previewPress: false

    // The control's opacity, animated.
    property real fade: root.rules.opacity
    // Brightness added while hovered, animated with the hover; drawn through
    // a layer only while there is any.
    property real glow: root.rules.brightness
    readonly property bool layered: glow > 0.0005
    readonly property Component effect: Component {
        ShaderEffect {
            property real amount: root.glow
            fragmentShader: "qrc:/qt/qml/Wallet/ui/kit/shaders/brightness.frag.qsb"
        }
    }
    // The scale to draw the control at, animated (a spring on a press).
    property real xScale: root.rules.xScale
    property real yScale: root.rules.yScale

    Behavior on fade {
        enabled: root.rules.animationMs > 0
        NumberAnimation { duration: root.rules.animationMs; easing.type: Easing.OutCubic }
    }
    Behavior on glow {
        enabled: !Motion.reduceMotion
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }
    Behavior on xScale {
        enabled: root.rules.animationMs > 0
        NumberAnimation {
            duration: root.rules.animationMs
            easing.type: root.rules.pressChange ? Easing.OutBack : Easing.OutCubic
            easing.overshoot: 0.9
        }
    }
    Behavior on yScale {
        enabled: root.rules.animationMs > 0
        NumberAnimation {
            duration: root.rules.animationMs
            easing.type: root.rules.pressChange ? Easing.OutBack : Easing.OutCubic
            easing.overshoot: 0.9
        }
    }

    // The rules, from the control's size and state.
    readonly property ButtonResponse rules: ButtonResponse {
        style: root.style
        width: root.control.width
        height: root.control.height
        enabled: root.control.enabled
        hovered: root.control.hovered || root.previewHover
        pressed: root.control.down || root.previewPress
        reduceMotion: Motion.reduceMotion
    }
}
