import QtQuick
import Wallet

// A small muted caption under a gallery sample.
Text {
    textFormat: Text.PlainText
    font.pixelSize: 12
    color: Theme.muted
}
