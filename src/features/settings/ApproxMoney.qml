import QtQuick
import Wallet

// "≈ " and a rouble amount in the display currency, under the rouble figure.
// Shows nothing, and takes no space, while the display currency is roubles
// or no valid rate is known.
KitText {
    // The amount in kopecks.
    property real minor: 0

    text: DisplayCurrencyState.approx(minor, DisplayCurrencyState.revision)
    visible: text.length > 0
    font.pixelSize: 14
    font.family: KitFonts.tabularFamily
    color: Theme.muted
}
