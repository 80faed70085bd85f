import QtQuick
import Wallet

// Every text a customer reads: always plain text, and exposed to assistive
// technology as what it shows (a heading with `heading`). A text that only
// repeats what its control or group already says (a button's label, a
// tooltip, a badge) is `decorative` and left out of the tree. A masked value
// shows, and so exposes, only its mask.
// It starts on the reading side of the interface, not of its own first
// letter: left, or right in a mirrored layout (Qt mirrors an alignment that
// is set), so a login or a line that opens with a Latin word still sits on
// the right in Hebrew or Persian.
//     KitText { text: L.t("Ваш тариф"); font.pixelSize: 14; color: Theme.muted }
Text {
    property bool heading: false
    property bool decorative: false

    color: Theme.ink
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: decorative
}
