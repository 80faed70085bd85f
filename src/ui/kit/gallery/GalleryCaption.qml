import QtQuick
import Wallet

// A small muted caption under a gallery sample.
Text {
    horizontalAlignment: Text.AlignLeft
    textFormat: Text.PlainText
    font.pixelSize: 12
    color: Theme.muted
}
