import QtQuick
import Wallet

// The application mark: the crest on a rounded tile with a blue-to-navy
// gradient, at any size.
//     BrandIcon { size: 44; crestScale: 19 / 22 }
Item {
    id: root

    property real size: 44
    property real crestScale: 19 / 22

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    GradientTile {
        anchors.fill: parent
        radius: root.size * 0.25
        startColor: Theme.action
        endColor: Theme.navy
    }
    Crest {
        anchors.centerIn: parent
        size: root.size * root.crestScale
        width: size
        height: size
    }
}
