import QtQuick
import QtQuick.Layouts
import Wallet

// The row of payment methods (SBP always; card, Dodazu, Stripe and crypto when
// available), spread over the whole width. The choice lives with the caller:
// bind `selection`, write back in onActivated. The selected tint slides
// between choices as one capsule. The methods read as radio buttons of the
// group "Оплата".
//     GlassPaymentPicker { selection: vm.method; cardAvailable: true; onActivated: (code) => vm.method = code }
Item {
    id: root

    property string selection
    property bool stripeAvailable: false
    property bool cryptoAvailable: false
    property bool cardAvailable: false
    property bool walletAvailable: false
    signal activated(string code)

    readonly property var methods: PaymentMethods.methods(stripeAvailable, cryptoAvailable, cardAvailable,
                                                          walletAvailable, WalletLocalization.language)
    readonly property int selectedIndex: {
        for (let i = 0; i < methods.length; ++i)
            if (methods[i].code === selection)
                return i
        return -1
    }

    implicitHeight: 48
    implicitWidth: row.implicitWidth
    Layout.fillWidth: true
    Accessible.role: Accessible.Grouping
    Accessible.name: L.t("Оплата")

    // The selected choice's tint, moved to the chosen slot.
    GlassCapsule {
        id: selectedTint
        readonly property Item target: repeater.count > 0 && root.selectedIndex >= 0
                                       ? repeater.itemAt(root.selectedIndex) : null
        visible: target !== null
        tint: Theme.fade(Theme.action, 0.92)
        x: target ? target.x : 0
        width: target ? target.width : 0
        height: row.height
        Behavior on x {
            enabled: !Motion.reduceMotion && selectedTint.visible
            SpringAnimation { spring: 5; damping: 0.42; epsilon: 0.25 }
        }
        Behavior on width {
            enabled: !Motion.reduceMotion && selectedTint.visible
            SpringAnimation { spring: 5; damping: 0.42; epsilon: 0.25 }
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 8

        Repeater {
            id: repeater
            model: root.methods

            ChoiceButton {
                id: choice
                required property var modelData
                required property int index
                readonly property bool selected: root.selectedIndex === index

                objectName: "paymentChoice_" + modelData.code
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                implicitHeight: 44
                leftPadding: 12
                rightPadding: 12
                topPadding: 2
                bottomPadding: 2
                containmentMask: ShapeMask { width: choice.width; height: choice.height }
                Accessible.name: modelData.accessibleName
                chosen: selected
                background: GlassCapsule {
                    tint: Theme.glass
                    opacity: choice.selected ? 0 : 1
                }
                contentItem: KitText {
                    decorative: true
                    text: choice.modelData.title
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: choice.selected ? "white" : Theme.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                }
                onClicked: root.activated(modelData.code)
            }
        }
    }
}
