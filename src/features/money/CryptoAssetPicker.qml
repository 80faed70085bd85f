import QtQuick
import QtQuick.Layouts
import Wallet

// The coin and network chooser of the money sheets and the plans page. The
// choice lives with the caller: bind `selection`, write back in onActivated.
// When it comes on screen a selection that is none of the choices moves to
// the first choice (or to "" when there is none).
//     CryptoAssetPicker { choices: vm.assetChoices; selection: vm.coin; onActivated: (code) => vm.coin = code }
GlassChoicePicker {
    id: root

    objectName: "cryptoAssetPicker"
    title: L.t("Монета и сеть")
    compact: false

    function settle() {
        const settled = CryptoAssetChoices.settled(root.choices, root.selection)
        if (settled !== root.selection)
            root.activated(settled)
    }

    // After the change of visibility has settled: the new selection changes
    // what the caller binds to.
    Component.onCompleted: if (visible) Qt.callLater(settle)
    onVisibleChanged: if (visible) Qt.callLater(settle)
}
