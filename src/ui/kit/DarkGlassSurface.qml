import QtQuick
import Wallet

// The rounded dark surface under cards, pickers, notices and panels. The glass
// form is tinted (navy when highlighted) and casts a soft shadow; the
// lightweight form is a plain fill with a faint light from the top. The border
// turns blue while hovered or highlighted.
//     background: DarkGlassSurface { radius: 18; highlighted: true }
Item {
    id: root

    property real radius: 20
    property bool highlighted: false
    property bool lightweight: false
    readonly property bool hovered: hover.hovered || previewHover
    // Draw the hovered border without the pointer (the kit gallery).
    property bool previewHover: false

    // 0 → 1 as the pointer enters, animated (highlighting is not).
    property real hoverLevel: hovered ? 1 : 0
    Behavior on hoverLevel {
        enabled: !Motion.reduceMotion
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    readonly property color lit: Theme.fade(Theme.blue, 0.4)
    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    HoverHandler { id: hover }

    SoftShadow {
        visible: !root.lightweight
        radius: root.radius
        blur: 18
        offsetY: 6
        strength: 0.18
    }

    // Without the platform's blurring glass, the glass form gets a frosted
    // backing so that what lies behind never shows through as text.
    Rectangle {
        visible: !root.lightweight
        anchors.fill: parent
        radius: root.radius
        color: Theme.fade(Theme.canvas, 0.86)
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Theme.fade(Theme.surface, root.lightweight ? 0.92 : 0.55)
    }
    Rectangle {
        visible: !root.lightweight
        anchors.fill: parent
        radius: root.radius
        color: root.highlighted ? Theme.fade(Theme.navy, 0.75) : Theme.glass
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, root.lightweight ? 0.05 : 0.07) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.0) }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: root.highlighted ? root.lit : root.mix(Theme.line, root.lit, root.hoverLevel)
    }
}
