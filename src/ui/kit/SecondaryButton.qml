import QtQuick
import Wallet

// Every other labelled action: a capsule of dark glass with an ink label;
// `compact` is the smaller form of headers and tiles.
KitButton {
    id: control

    property bool compact: false

    responseStyle: ButtonResponse.Secondary
    font.pixelSize: 17
    font.weight: Font.Medium
    leftPadding: compact ? 14 : 18
    rightPadding: compact ? 14 : 18
    topPadding: compact ? 8 : 12
    bottomPadding: compact ? 8 : 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(compact ? 36 : 44, implicitContentHeight + topPadding + bottomPadding)
    containmentMask: ShapeMask { width: control.width; height: control.height }

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        trailingSymbol: control.trailingSymbol
        busy: control.busy
        font: control.font
        color: Theme.ink
    }
    background: GlassCapsule { tint: Theme.glass }
}
