import QtQuick
import Wallet

// The keyboard's focus, seen: the ring round the control that took the focus
// from the keyboard, drawn once for every control of the window, above
// everything else (KeyboardFocus scrolls the control into view and places the
// ring; a click hides it). Mount it once per window, after the NoticeLayer.
// A control whose ring belongs round another item (a field's box) says so
// with KeyboardFocus.frame; corners follow the frame's radius, or
// KeyboardFocus.radius.
Item {
    id: layer
    objectName: "focusRingLayer"
    anchors.fill: parent
    z: 2000

    readonly property alias keyboard: watcher

    KeyboardFocus {
        id: watcher
        layer: layer
        ring: ring
        ringClip: clipBox
    }

    // What clips the control clips its ring, all but the ring's own width
    // beyond the control: a control at the very edge of a scrolling area
    // that can go no further keeps its whole ring.
    Item {
        id: clipBox
        visible: false
        clip: true

        // A light ring a little outside the control: it stands out on the
        // dark canvas, on glass and beside the action blue alike, and the
        // gap keeps it apart from the control's own edge.
        Rectangle {
            id: ring
            objectName: "focusRing"
            readonly property real gap: 2
            readonly property real outset: gap + border.width
            color: "transparent"
            border.width: 2
            border.color: Qt.tint(Theme.blue, Theme.fade(Theme.ink, 0.45))
            antialiasing: true
        }
    }
}
