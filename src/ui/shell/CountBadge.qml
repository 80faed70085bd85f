import QtQuick
import Wallet

// The small red count on a button's top trailing corner: nothing below 1,
// the number up to 99, "99+" above. Clicks pass through to the button.
Rectangle {
    id: badge

    property int count: 0
    // Written in the digits of the interface language, so read anew on a change.
    readonly property string label: WalletLocalization.language, CountBadgeRule.text(count)

    visible: label.length > 0
    anchors.top: parent.top
    anchors.right: parent.right
    anchors.topMargin: -5
    anchors.rightMargin: -5
    width: Math.max(18, number.implicitWidth + 10)
    height: 18
    radius: 9
    color: Theme.systemRed
    border.width: 1.5
    border.color: Theme.canvas
    Accessible.ignored: true

    // The button reads out the count as its description.
    KitText {
        id: number
        decorative: true
        anchors.centerIn: parent
        text: badge.label
        font.pixelSize: 10
        font.weight: Font.Bold
        color: "white"
    }
}
