import QtQuick
import Wallet

// The display-currency button with its title and, under it, whether amounts
// are approximate or why they are still in roubles, with a way to fetch the
// rates again.
Column {
    spacing: 4

    // Both lines keep to the leading edge, the right one in right-to-left
    // languages (a Column alone places its items on the left).
    DisplayCurrencyButton {
        objectName: "displayCurrencyPickerButton"
        anchors.left: parent.left
        showTitle: true
    }

    Row {
        anchors.left: parent.left
        spacing: 8
        visible: DisplayCurrencyState.rateNote.length > 0
        KitText {
            objectName: "displayCurrencyRateNote"
            anchors.verticalCenter: parent.verticalCenter
            text: DisplayCurrencyState.rateNote
            font.pixelSize: 14
            color: Theme.muted
        }
        SecondaryButton {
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
