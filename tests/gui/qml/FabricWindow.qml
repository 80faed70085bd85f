import QtQuick
import Wallet

// A window with the background over the canvas colour, and a click target
// behind it.
Window {
    width: 1280
    height: 860
    visible: true
    color: Theme.canvas

    property alias tracker: tracker
    property alias fabric: fabric
    property int clicks: 0

    MouseArea {
        anchors.fill: parent
        onClicked: clicks += 1
    }
    WalletFabricPointer { id: tracker }
    WalletFabric {
        id: fabric
        objectName: "fabric"
        anchors.fill: parent
        tracking: tracker
        Accessible.ignored: true
    }
}
