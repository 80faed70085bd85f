import QtQuick
import QtQuick.Layouts
import Wallet

// What the notice layer draws over its area: the error or question card,
// centred, or the toast plate at the bottom.
Item {
    id: panel

    required property NoticePresenter presenter

    // The entrance: a fade and a slight growth, once per panel.
    property bool appeared: false
    // The sheets follow the toast wherever it lies (it moves with the top
    // sheet's card): over a control that reads what its sheet tells, it
    // covers that sheet (WalletSheets.toastRect).
    Component.onCompleted: {
        appeared = true
        WalletSheets.toast = toast
    }

    Item {
        id: cardFrame
        objectName: "noticeCard"
        visible: panel.presenter.blocking
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 40)
        height: cardColumn.implicitHeight + 56
        opacity: panel.appeared ? 1 : 0
        scale: panel.appeared || Motion.reduceMotion ? 1 : 0.975
        Behavior on opacity {
            enabled: !Motion.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
        Behavior on scale {
            enabled: !Motion.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }

        SoftShadow { radius: 28; blur: 34; offsetY: 16; strength: 0.45 }
        // The card floats over pages and sheets; without a blurring glass an
        // opaque backing keeps their texts from showing through it.
        Rectangle { anchors.fill: parent; radius: 28; color: Theme.canvas }
        DarkGlassSurface { anchors.fill: parent; radius: 28 }

        // Clicks on the card stay on the card.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        ColumnLayout {
            id: cardColumn
            x: 28
            y: 28
            width: parent.width - 56
            spacing: 22

            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                BrandIcon { size: 44; crestScale: 19 / 22 }
                ColumnLayout {
                    spacing: 3
                    WalletWordmark { size: 15; tracking: 0 }
                    KitText {
                        horizontalAlignment: Text.AlignLeft
                        text: "Dodazu"
                        font.pixelSize: 14
                        color: Theme.muted
                    }
                }
                Item { Layout.fillWidth: true }
                SymbolIcon {
                    name: panel.presenter.symbol
                    size: 24
                    color: Theme.blue
                }
                WalletCloseButton {
                    objectName: "noticeCloseButton"
                    onClicked: panel.presenter.closeNotice()
                }
            }

            KitText {
                horizontalAlignment: Text.AlignLeft
                objectName: "noticeTitle"
                text: panel.presenter.title
                font.pixelSize: 24
                font.weight: Font.DemiBold
                color: Theme.ink
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                heading: true
            }

            Flickable {
                id: messageView
                Layout.fillWidth: true
                Layout.preferredHeight: panel.presenter.messageViewportHeight(messageHeight)
                property real messageHeight: -1
                contentHeight: message.implicitHeight
                contentWidth: width
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                KitText {
                    id: message
                    horizontalAlignment: Text.AlignLeft
                    objectName: "noticeMessage"
                    width: messageView.width
                    text: panel.presenter.message
                    font.pixelSize: 18
                    lineHeightMode: Text.FixedHeight
                    lineHeight: fontInfo.pixelSize * 1.22 + 6
                    color: Theme.ink
                    wrapMode: Text.Wrap
                    onImplicitHeightChanged: messageView.messageHeight = implicitHeight
                    Component.onCompleted: messageView.messageHeight = implicitHeight
                }
            }

            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                SecondaryButton {
                    objectName: "noticeCancel"
                    visible: panel.presenter.kind === NoticePresenter.Confirmation
                    text: L.t("Отмена")
                    onClicked: panel.presenter.cancel()
                }
                PrimaryButton {
                    objectName: "noticeAction"
                    text: panel.presenter.actionTitle
                    onClicked: panel.presenter.kind === NoticePresenter.Error
                               ? panel.presenter.acknowledgeError(panel.presenter.shownError)
                               : panel.presenter.confirm()
                }
            }
        }
    }

    // The toast: a plate at the bottom centre. Clicks beside it reach what
    // is under it; a click on the plate stays on the plate, so nothing it
    // covers (a sheet's reference row or support link, a button) is
    // pressed through it.
    Item {
        id: toast
        objectName: "noticeToast"
        visible: panel.presenter.kind === NoticePresenter.Toast
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(plate.implicitWidth + 36, parent.width - 48)
        height: plate.implicitHeight + 36
        Accessible.role: Accessible.AlertMessage
        Accessible.name: panel.presenter.message
        // Made on show, it turns visible for nobody: it says so itself, and
        // again for each new text, so a screen reader reads it as it comes.
        Component.onCompleted: Qt.callLater(() => KitActions.shown(toast))
        Accessible.onNameChanged: KitActions.shown(toast)

        Rectangle { anchors.fill: parent; radius: 22; color: Theme.canvas }
        DarkGlassSurface { anchors.fill: parent; radius: 22 }
        MouseArea {
            objectName: "toastArea"
            anchors.fill: parent
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
        RowLayout {
            id: plate
            anchors.centerIn: parent
            width: parent.width - 36
            spacing: 12
            BrandIcon { size: 32; crestScale: 19 / 22 }
            SymbolIcon {
                name: "checkmark.circle.fill"
                size: 16
                color: Theme.ink
            }
            // The plate reads out the message as an alert.
            KitText {
                decorative: true
                horizontalAlignment: Text.AlignLeft
                objectName: "toastText"
                text: panel.presenter.message
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.ink
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
}
