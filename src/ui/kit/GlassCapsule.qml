import QtQuick
import Wallet

// Tinted glass in a capsule: the tint, a soft light from above and a hairline
// edge. Behind primary, secondary and payment-choice buttons.
Rectangle {
    id: root

    property color tint: Theme.glass

    radius: height / 2
    color: root.tint

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.16) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.03) }
            GradientStop { position: 1.0; color: Qt.rgba(1, 1, 1, 0.0) }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.13)
    }
}
