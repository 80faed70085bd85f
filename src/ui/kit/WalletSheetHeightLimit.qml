import QtQuick
import QtQuick.Controls.Basic as B
import Wallet

// The money sheets' height: as tall as the content up to 680 pt, scrolling
// beyond with a scroll bar on the trailing edge; 680 until the content has
// been measured. The item with the keyboard focus is kept in view, so Tab
// reaches the bottom of a content that does not fit.
//     WalletSheetHeightLimit { id: content; PaymentContent { width: 560 } }
//     onPresentedChanged: if (presented) content.toTop()   // in the sheet
Flickable {
    id: root

    default property alias content: column.data

    implicitWidth: column.implicitWidth
    implicitHeight: WalletSheets.moneyHeight(column.implicitHeight)
    width: implicitWidth
    height: implicitHeight
    contentWidth: column.implicitWidth
    contentHeight: column.implicitHeight
    interactive: WalletSheets.moneyScrolls(column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    // The control with the keyboard focus is kept clear of the edge fades.
    KeyboardFocus.inset: 28
    // Back to the top: a sheet shown again calls it after it has taken the
    // focus, so it starts at its top, not where it was last left (nor at the
    // control that had the focus then and takes it back first).
    function toTop() { contentY = 0 }

    B.ScrollBar.vertical: B.ScrollBar {
        objectName: "sheetScrollBar"
        policy: root.interactive ? B.ScrollBar.AlwaysOn : B.ScrollBar.AlwaysOff
        padding: 3
        topPadding: 22
        bottomPadding: 22
        contentItem: Rectangle {
            implicitWidth: 5
            radius: width / 2
            color: Theme.fade(Theme.ink, 0.35)
        }
        Accessible.name: L.t("Прокрутка")
    }

    Column {
        id: column
        width: root.width
    }

    // Content cut by the top or bottom edge fades into the card there
    // instead of ending in a hard line (the card's colour: its surface under
    // the canvas tint). Moved out of the scrolling content once made, so
    // they stay at the edges.
    readonly property color edgeColor: Qt.tint(Theme.surface, Theme.fade(Theme.canvas, 0.65))
    component EdgeFade: Rectangle {
        id: fade
        property bool atTop: false
        property color edge
        z: 1
        height: 28
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.fade(fade.edge, fade.atTop ? 1 : 0) }
            GradientStop { position: 1; color: Theme.fade(fade.edge, fade.atTop ? 0 : 1) }
        }
    }
    EdgeFade {
        id: topFade
        atTop: true
        edge: root.edgeColor
        y: 0
        width: root.width - 12
        visible: root.interactive && !root.atYBeginning
    }
    EdgeFade {
        id: bottomFade
        edge: root.edgeColor
        y: root.height - height
        width: root.width - 12
        visible: root.interactive && !root.atYEnd
    }
    Component.onCompleted: {
        topFade.parent = root
        bottomFade.parent = root
    }
}
