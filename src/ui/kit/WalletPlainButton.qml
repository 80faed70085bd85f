import QtQuick
import Wallet

// The borderless button of rows, chips and icons: no look of its own beyond
// the shared response; at least 32 × 32 and clickable over its whole
// rectangle. Give it a contentItem, or a text/symbol with a colour.
KitButton {
    id: control

    property color color: Theme.ink

    responseStyle: ButtonResponse.Plain
    font.pixelSize: 16
    padding: 0
    implicitWidth: Math.max(32, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        trailingSymbol: control.trailingSymbol
        busy: control.busy
        font: control.font
        color: control.color
    }
    background: Item {}
}
