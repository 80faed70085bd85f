import QtQuick
import Wallet

// A labelled on/off setting of the security centre: the track first, then
// the title. The state lives with the caller: bind `checked`, turn it in
// onClicked.
KitSwitch {
    trackFirst: true
    font.pixelSize: 15
}
