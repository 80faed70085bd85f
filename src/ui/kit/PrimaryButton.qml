import QtQuick
import Wallet

// The main action of a page, sheet or card: a capsule of glass tinted with
// the action blue (plain glass when subdued) and a white label.
//     PrimaryButton { text: L.t("Перейти к оплате"); onClicked: ... }
KitButton {
    id: control

    property bool subdued: false

    responseStyle: ButtonResponse.Primary
    font.pixelSize: 17
    font.weight: Font.DemiBold
    leftPadding: 22
    rightPadding: 22
    topPadding: 14
    bottomPadding: 14
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    containmentMask: ShapeMask { width: control.width; height: control.height }

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        trailingSymbol: control.trailingSymbol
        busy: control.busy
        font: control.font
        color: "white"
    }
    background: GlassCapsule {
        tint: control.subdued ? Theme.glass : Theme.fade(Theme.action, 0.92)
    }
}
