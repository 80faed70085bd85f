import QtQuick
import QtQuick.Templates as T
import Wallet

// One choice of a set whose choices exclude each other (a payment method, an
// amount, a kind of operation): a radio button to assistive technology,
// checked while it is the chosen one, inside a ChoiceGroup that names the
// set. The look is the caller's (a background, the label's colour); the kit
// gives it the buttons' press-and-hover response and label, and the keyboard
// (Tab reaches it; Space and Return choose it). The choice lives with the
// caller: bind `chosen`, choose in onClicked.
//     ChoiceButton { text: L.t("СБП"); chosen: vm.method === "sbp"; onClicked: vm.method = "sbp" }
T.RadioButton {
    id: control

    property bool chosen: false
    property alias responseStyle: response.style
    property string symbol
    property string trailingSymbol
    property color color: Theme.ink

    // What is drawn and read follows `chosen`; a click only asks for it.
    checked: chosen
    autoExclusive: false
    onToggled: checked = Qt.binding(() => control.chosen)

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    font.pixelSize: 16
    padding: 0
    spacing: 0
    implicitWidth: Math.max(32, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
    opacity: response.fade
    transform: Scale {
        origin.x: control.width / 2
        origin.y: control.height / 2
        xScale: response.xScale
        yScale: response.yScale
    }
    layer.enabled: response.layered
    layer.smooth: true
    layer.effect: response.effect
    Accessible.name: text
    // Also when the control's own report lags (it writes its state only
    // while a screen reader is known to be on).
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: KitActions.press(control)
    Accessible.onToggleAction: KitActions.press(control)

    PressResponse {
        id: response
        control: control
    }

    indicator: null
    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        trailingSymbol: control.trailingSymbol
        font: control.font
        color: control.color
    }
    background: Item {}
}
