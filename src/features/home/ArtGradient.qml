import QtQuick
import Wallet

// A rounded rectangle with a diagonal three-stop gradient (top-left to
// bottom-right); the colours may be translucent. Two stops: leave midColor.
// The tiles' gradient, so both are one fragment program.
GradientTile {
    radius: 15
    startColor: "white"
    endColor: "black"
}
