import QtQuick
import Wallet

// A sheet: its content shown above the window (and above any open sheet) in
// the one sheet look, with a height limit and three ways to close it — the
// round button, Esc and a click on the window right behind it. `closable:
// false` removes all three while an action runs. Closing asks the owner:
// `dismissed()` is emitted and the owner resets the flag that presented it.
//     WalletSheet {
//         presented: WalletStore.showDeposit  // or any navigation sheet
//         closable: !WalletStore.busy
//         onDismissed: WalletStore.showDeposit = false
//         DepositForm { width: 680 }
//     }
// The sheet takes the size of its one content item; content taller than the
// limit scrolls. The sheet shows in the window's
// SheetHost (WalletSheets.layer).
Item {
    id: sheet

    property bool presented: false
    property bool closable: true
    // Close when the session begins to wait for confirmation (the lock, or
    // a run found unconfirmed: "wallet.appLocked"), and when the account is
    // left or another one signs in (AppEvents.accountChanged).
    property bool closesOnLock: true
    // A sheet that confirms the run (the sign-in, the full confirmation)
    // shows over the session confirmation. Every other sheet is held back
    // while the window holds the account back (WalletSheets.held): it
    // leaves the window in the frame the hold begins, without its exit, and
    // shows nothing until the run is confirmed, whoever presents it. One
    // that confirms the run and closes while held leaves without its exit
    // too (the full confirmation shows the account's contact).
    property bool confirmsRun: false
    readonly property bool heldBack: WalletSheets.held && !sheet.confirmsRun
    // Its layer (WalletSheets.Kind): an ordinary sheet, or one that asks for
    // an answer (above every other sheet; while a question or an error card
    // shows it waits off the screen, and while it shows the cards wait).
    property int kind: WalletSheets.Ordinary
    // Where the keyboard starts whenever the sheet comes on top (the card
    // itself when none): a control, with its ring; or, for a sheet that
    // asks for an answer, its heading (no control: no key read there does
    // anything).
    property Item firstFocus: null
    // The controls whose press reads what the sheet tells (an
    // acknowledgement): a toast over one of them covers the sheet
    // (WalletSheets.isSeen).
    property var readers: []
    // Presented and not held back: wanted on the screen.
    readonly property bool wanted: presented && !heldBack
    // In the window's stack, not waiting for a card to go: on the screen.
    readonly property bool onScreen: wanted && inStack
    readonly property bool inStack: {
        WalletSheets.revision
        return WalletSheets.indexOf(card) >= 0
    }
    default property alias content: body.flickableData
    readonly property Item card: card
    // The top layer: no sheet above it and no card of the notice layer over it.
    readonly property bool onTop: onScreen && WalletSheets.top === card && !WalletSheets.noticeShown
    readonly property real heightLimit: WalletSheets.fittedHeightLimit
    signal dismissed()

    // The close: the owner's handler resets the presenting flag; a sheet
    // whose owner keeps it presented is closed here.
    function dismiss() {
        if (!presented)
            return
        dismissed()
        if (presented)
            presented = false
    }

    visible: false
    width: 0
    height: 0

    Connections {
        target: AppEvents
        enabled: sheet.closesOnLock && sheet.presented
        function onAppLocked() { sheet.dismiss() }
        function onAccountChanged() { sheet.dismiss() }
    }

    // The stage: a veil over what is behind, taking every click outside the
    // card, with the card centred on it. It stays in the layer until its
    // exit has played, but never while the window holds the account back:
    // then a sheet not on the screen (held back, or one that confirms the
    // run closed over the confirmation) leaves it at once.
    Item {
        id: stage
        parent: (sheet.onScreen || (stage.reveal > 0 && !WalletSheets.held)) && WalletSheets.layer ? WalletSheets.layer : sheet
        visible: parent === WalletSheets.layer
        anchors.fill: parent
        // Presented before the stage reached the layer, the card takes the
        // focus once it is there (an item out of the window keeps none).
        onVisibleChanged: if (visible && sheet.onScreen) sheet.takeFocus()
        z: {
            WalletSheets.depth
            return sheet.onScreen ? WalletSheets.indexOf(card) + 1 : 1000
        }

        property real reveal: sheet.onScreen ? 1 : 0
        Behavior on reveal {
            enabled: !Motion.reduceMotion && !sheet.heldBack
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }

        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.38 * stage.reveal
        }

        MouseArea {
            objectName: "sheetBackdrop"
            anchors.fill: parent
            enabled: sheet.onScreen
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onPressed: (mouse) => {
                const p = mapToItem(null, mouse.x, mouse.y)
                if (WalletSheets.closesOnClick(card, p.x, p.y, mouse.button))
                    sheet.dismiss()
            }
            onWheel: (wheel) => wheel.accepted = true
        }

        FocusScope {
            id: card
            objectName: "sheetCard"
            readonly property bool closable: sheet.closable
            // Read by WalletSheets: the layer and where the keyboard starts.
            readonly property int kind: sheet.kind
            readonly property Item firstFocus: sheet.firstFocus
            readonly property var readers: sheet.readers
            width: body.contentWidth
            height: Math.min(body.contentHeight, sheet.heightLimit)
            x: Math.round((stage.width - width) / 2)
            y: Math.round((stage.height - height) / 2 + 14 * (1 - stage.reveal))
            opacity: stage.reveal
            enabled: sheet.onScreen
            // Tab goes round the sheet's own controls, never under the veil.
            KeyboardFocus.fence: true

            SoftShadow { radius: 22; blur: 40; offsetY: 18; strength: 0.5 }

            Rectangle {
                anchors.fill: parent
                radius: 22
                color: Theme.surface
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.fade(Theme.canvas, 0.65)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.05) }
                        GradientStop { position: 0.35; color: Qt.rgba(1, 1, 1, 0.0) }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.line
                }
            }

            // Clicks on the card's own background stay in the sheet.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onPressed: card.forceActiveFocus()
            }

            Flickable {
                id: body
                // The sheet's one content item decides its size.
                readonly property Item root: contentItem.children.length > 0 ? contentItem.children[0] : null
                anchors.fill: parent
                contentWidth: root ? root.width : 0
                contentHeight: root ? root.height : 0
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
            }

            WalletCloseButton {
                objectName: "sheetCloseButton"
                visible: sheet.closable
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 12
                onClicked: sheet.dismiss()
            }

            Shortcut {
                sequences: [StandardKey.Cancel]
                enabled: sheet.closable && sheet.onTop && !WalletNotices.noticeBlocking
                onActivated: sheet.dismiss()
            }
        }
    }

    onWantedChanged: sync()
    onOnScreenChanged: {
        if (!onScreen)
            return
        // Shown again, it starts at its top.
        body.contentY = 0
        takeFocus()
    }
    Component.onCompleted: sync()
    Component.onDestruction: WalletSheets.dismissed(card)

    // What the sheet shows changed while it is on the screen: it starts at
    // its top again, the keyboard where it starts.
    function restart() {
        body.contentY = 0
        if (sheet.onScreen && stage.visible)
            WalletSheets.focusStart(card)
    }

    // The keyboard comes to the sheet only while it is the top layer: never
    // under a card of the notice layer or under another sheet. Taken once
    // the stage is in the layer and the card enabled (an item out of the
    // window, or disabled, keeps no focus), and asked again then.
    function takeFocus() {
        Qt.callLater(sheet.focusIfTop)
    }
    function focusIfTop() {
        if (sheet.onScreen && stage.visible && WalletSheets.mayTakeFocus(card))
            WalletSheets.focusTop()
    }

    function sync() {
        if (wanted) {
            WalletSheets.present(card)
        } else {
            WalletSheets.dismissed(card)
            WalletSheets.focusTop()
        }
    }
}
