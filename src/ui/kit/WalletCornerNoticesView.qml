import QtQuick
import QtQuick.Layouts
import Wallet

// The corner cards of background events (a new notification, a new release):
// the last three of the store's cornerNotices, newest at the bottom, in the
// bottom-trailing corner. Each counts itself down for 5 s (paused while the
// pointer is over it); a click opens its target. The shell decides when the
// stack is on screen; while it is not, no card counts.
Item {
    id: root
    objectName: "cornerNotices"

    readonly property alias stack: cornerStack

    implicitWidth: 360 + 40
    implicitHeight: list.contentHeight + 40
    width: implicitWidth
    height: implicitHeight

    CornerNoticeStack {
        id: cornerStack
        active: root.visible
    }

    ListView {
        id: list
        x: 20
        y: 20
        width: 360
        height: contentHeight
        interactive: false
        spacing: 10
        model: cornerStack

        add: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
                NumberAnimation {
                    property: "y"; from: list.height + 40; duration: Motion.reduceMotion ? 0 : 220
                    easing.type: Easing.OutCubic
                }
            }
        }
        remove: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; to: 0; duration: 220; easing.type: Easing.OutCubic }
                NumberAnimation {
                    property: "y"; to: list.height + 40; duration: Motion.reduceMotion ? 0 : 220
                    easing.type: Easing.OutCubic
                }
            }
        }
        displaced: Transition {
            NumberAnimation { properties: "x,y"; duration: Motion.reduceMotion ? 0 : 220; easing.type: Easing.OutCubic }
        }

        delegate: WalletCornerNoticeCard {
            stack: cornerStack
        }
    }
}
