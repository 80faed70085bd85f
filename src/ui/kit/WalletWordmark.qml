import QtQuick
import Wallet

// The brand name as the wordmark: "VELMORRANT" in Manrope Bold, the same in
// every language. Its letters always run left to right (the text direction is
// fixed); in a right-to-left layout the word sits at the leading (right) edge
// like every other text.
//     WalletWordmark { size: 38; tracking: 1 }
KitText {
    property real size: 17
    property real tracking: 0

    text: "VELMORRANT"
    font.family: KitFonts.brandFamily
    font.pixelSize: size
    font.weight: Font.Bold
    font.letterSpacing: tracking
    color: Theme.ink
    horizontalAlignment: Text.AlignLeft
}
