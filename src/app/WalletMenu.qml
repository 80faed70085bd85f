import QtQuick
import QtQuick.Templates as T
import Wallet

// A menu of the window's menu bar on the kit's dark glass: rounded surface,
// hairline border, soft highlight. A long menu scrolls inside the window.
T.Menu {
    id: control

    // A symbol drawn in place of the title on the menu bar (the title stays
    // the menu's name for assistive technology).
    property string symbol

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    // As wide as the widest item (title and shortcut side by side).
    contentWidth: {
        let widest = 0
        for (let i = 0; i < control.count; ++i) {
            const item = control.itemAt(i)
            if (item)
                widest = Math.max(widest, item.implicitWidth)
        }
        return widest
    }
    margins: 8
    overlap: 1
    padding: 6

    delegate: WalletMenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
        boundsBehavior: Flickable.StopAtBounds
        LayoutMirroring.enabled: WalletLocalization.isRTL
        LayoutMirroring.childrenInherit: true

        T.ScrollIndicator.vertical: T.ScrollIndicator {
            id: indicator
            padding: 2
            contentItem: Rectangle {
                implicitWidth: 3
                radius: 1.5
                color: Theme.muted
                opacity: indicator.active ? 0.6 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
        }
    }

    background: Rectangle {
        implicitWidth: 240
        implicitHeight: 40
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.line
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.lighter(Theme.surface, 1.25) }
            GradientStop { position: 1; color: Theme.surface }
        }
    }

    T.Overlay.modal: Rectangle { color: "transparent" }
}
