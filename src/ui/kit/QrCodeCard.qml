import QtQuick
import Wallet

// A QR code on a white card, as a phone's camera reads it best.
//     QrCodeCard { text: invoice.address; label: L.t("QR-код адреса") }
Rectangle {
    id: root

    property alias text: code.text
    property string label
    property int side: 196

    implicitWidth: side + 24
    implicitHeight: side + 24
    radius: 16
    color: "white"
    Accessible.role: Accessible.Graphic
    Accessible.name: label

    QrCode {
        id: code
        objectName: "qrCode"
        anchors.centerIn: parent
        width: root.side
        height: root.side
    }
}
