import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Wallet

// The store's error, question and toast, floating above the page and every
// open sheet of the window, over the top-most sheet (or the whole window when
// none is open). While an error or a question shows it takes the mouse and
// the keyboard; a lone toast takes no keyboard and only the clicks on its
// own plate. Mount it once per window, above the SheetHost.
Item {
    id: noticeLayer
    objectName: "noticeLayer"
    anchors.fill: parent
    z: 1000

    readonly property alias presenter: presenter

    NoticePresenter {
        id: presenter
        // Nothing covers a sheet that asks for an answer once it shows: the
        // cards wait until it goes.
        held: WalletSheets.holdsNotices
        windowVisible: noticeLayer.Window.window !== null && noticeLayer.Window.visibility !== Window.Minimized
                       && noticeLayer.Window.visibility !== Window.Hidden
    }

    // The area notices float over: the top sheet's card, else the window.
    readonly property rect area: {
        const r = WalletSheets.topRect
        const p = noticeLayer.mapFromItem(null, r.x, r.y)
        return r.width > 0 ? Qt.rect(p.x, p.y, r.width, r.height) : Qt.rect(0, 0, noticeLayer.width, noticeLayer.height)
    }

    // Keyboard: a blocking notice takes the focus and gives it back after
    // (or to a sheet that came over meanwhile). The sheets learn of the card
    // after it has the keyboard and before it gives it back: one that waited
    // for the card shows then, and takes the keyboard itself.
    property Item focusBefore: null
    Connections {
        target: presenter
        function onNoticeChanged() { noticeLayer.syncFocus() }
    }
    Component.onCompleted: syncFocus()
    Component.onDestruction: WalletSheets.noticeShown = false
    function syncFocus() {
        if (presenter.blocking) {
            if (!keys.activeFocus) {
                focusBefore = noticeLayer.Window.activeFocusItem
                keys.forceActiveFocus()
            }
            WalletSheets.noticeShown = true
        } else {
            WalletSheets.noticeShown = false
            if (keys.activeFocus)
                WalletSheets.restoreFocus(focusBefore)
            focusBefore = null
        }
    }

    // Takes every click while blocking; a click beside the card closes it.
    MouseArea {
        objectName: "noticeBackdrop"
        anchors.fill: parent
        enabled: presenter.blocking
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onClicked: (mouse) => {
            if (mouse.button === Qt.LeftButton && mouse.x >= noticeLayer.area.x && mouse.y >= noticeLayer.area.y
                    && mouse.x <= noticeLayer.area.x + noticeLayer.area.width && mouse.y <= noticeLayer.area.y + noticeLayer.area.height)
                presenter.closeNotice()
        }
        onWheel: (wheel) => wheel.accepted = true
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: presenter.kind === NoticePresenter.Error
        onActivated: presenter.acknowledgeError(presenter.shownError)
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: presenter.kind === NoticePresenter.Error
        onActivated: presenter.acknowledgeError(presenter.shownError)
    }
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: presenter.kind === NoticePresenter.Confirmation
        onActivated: presenter.cancel()
    }

    // Every key stays here while a card shows: Tab and Shift+Tab go round
    // the card's buttons and reach nothing under it.
    FocusScope {
        id: keys
        anchors.fill: parent
        KeyboardFocus.fence: true
        Keys.onPressed: (event) => event.accepted = presenter.blocking

        // A fresh panel for each new notice, so each one makes its entrance.
        Loader {
            id: panel
            active: presenter.shown
            x: noticeLayer.area.x
            y: noticeLayer.area.y
            width: noticeLayer.area.width
            height: noticeLayer.area.height
            sourceComponent: NoticePanel { presenter: noticeLayer.presenter }
        }
    }
}
