import QtQuick
import Wallet

// A small muted caption under a gallery sample.
KitText {
    horizontalAlignment: Text.AlignLeft
    font.pixelSize: 12
    color: Theme.muted
}
