import QtQuick
import Wallet

// A labelled on/off switch: the title, then the track with its knob at the
// trailing side. The state lives with the caller: bind `checked`, turn it in
// onClicked.
KitSwitch {
    font.pixelSize: 16
}
