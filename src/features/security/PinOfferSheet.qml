import QtQuick
import Wallet

// The offer to set a PIN after a confirmed sign-in.
SessionPinEditor {
    mode: "create"
    later: true
    contentName: "sheet-pinOffer"
}
