import QtQuick
import Wallet

// The display-currency button with its title and, under it, whether amounts
// are approximate or why they are still in roubles, with a way to fetch the
// rates again. Its natural width is the button's or the unwrapped note
// line's; given less (by a layout), the note wraps.
Item {
    id: picker

    implicitWidth: Math.max(button.implicitWidth,
                            noteLine.visible ? Math.ceil(noteMetrics.advanceWidth) + 1
                                               + (refresh.visible ? refresh.implicitWidth + noteLine.spacing : 0)
                                             : 0)
    implicitHeight: button.height + (noteLine.visible ? noteLine.anchors.topMargin + noteLine.height : 0)

    // The note's unwrapped width, apart from the width it is given.
    TextMetrics {
        id: noteMetrics
        font: note.font
        text: note.text
    }

    // Both lines keep to the leading edge, the right one in right-to-left
    // languages.
    DisplayCurrencyButton {
        id: button
        objectName: "displayCurrencyPickerButton"
        anchors.left: parent.left
        anchors.top: parent.top
        showTitle: true
    }

    Row {
        id: noteLine
        anchors.left: parent.left
        anchors.top: button.bottom
        anchors.topMargin: 4
        spacing: 8
        visible: DisplayCurrencyState.rateNote.length > 0
        KitText {
            id: note
            objectName: "displayCurrencyRateNote"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, picker.width - (refresh.visible ? refresh.width + noteLine.spacing : 0))
            text: DisplayCurrencyState.rateNote
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.muted
        }
        SecondaryButton {
            id: refresh
            objectName: "displayCurrencyRefresh"
            anchors.verticalCenter: parent.verticalCenter
            compact: true
            visible: DisplayCurrencyState.offersRefresh
            enabled: DisplayCurrencyState.refreshEnabled
            text: L.t("Обновить курс")
            font.pixelSize: 13
            onClicked: DisplayCurrencyState.refresh()
        }
    }
}
