import QtQuick
import QtQuick.Templates as T
import Wallet

// One corner card: the title and text as given, a border in the colour of its
// level, and the close button. Used by WalletCornerNoticesView.
Item {
    id: card

    required property CornerNoticeStack stack
    required property string noticeId
    required property string title
    required property string text
    required property color accent

    objectName: "cornerNotice_" + noticeId
    width: 360
    height: Math.max(texts.height, close.height) + 28

    HoverHandler {
        id: hover
        onHoveredChanged: card.stack.setHovered(card.noticeId, hovered)
    }

    SoftShadow { radius: 16; blur: 16; offsetY: 8; strength: 0.35 }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.canvas
        border.width: 1
        border.color: Theme.fade(card.accent, 0.65)
    }

    // The texts take the width the close button leaves (10 pt apart).
    T.AbstractButton {
        id: open
        objectName: "cornerNoticeOpen"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 14
        width: card.width - 28 - close.width - 10
        height: texts.height
        Accessible.name: card.title
        Accessible.description: card.text
        Accessible.onPressAction: KitActions.press(open)
        contentItem: Item {}
        onClicked: card.stack.open(card.noticeId)

        Column {
            id: texts
            width: parent.width
            spacing: 4
            // The button reads them out as its name and description.
            KitText {
                decorative: true
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                text: card.title
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.ink
                wrapMode: Text.Wrap
            }
            KitText {
                decorative: true
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                text: card.text
                font.pixelSize: 15
                color: Theme.muted
                wrapMode: Text.Wrap
            }
        }
    }

    WalletCloseButton {
        id: close
        objectName: "cornerNoticeClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 14
        onClicked: card.stack.close(card.noticeId)
    }
}
