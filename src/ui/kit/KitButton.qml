import QtQuick
import QtQuick.Templates as T
import Wallet

// What the three button styles share: the press-and-hover response (scale,
// brightness, opacity; PressResponse), the label parts and what assistive
// technology reads and does: the title names the button unless it sets its
// own Accessible.name, and a press (or toggle) from a screen reader or voice
// control acts exactly as a click, as do Space and Return.
// A checkable button reads as a check box (the consent boxes); one choice of
// several is a ChoiceButton, an on/off setting a KitSwitch. A button that
// opens a list (a menu, a picker) or a sheet says so after its description
// (Qt 6.4 tells assistive technology of no popup otherwise):
//     SecondaryButton { text: L.t("Обратная связь"); opens: "sheet" }
//     WalletPlainButton { description: vm.choice; opens: "list" }
T.Button {
    id: control

    property alias responseStyle: response.style
    property string symbol
    property string trailingSymbol
    property bool busy: false
    // Draw the hovered or pressed state without the pointer (the kit gallery).
    property alias previewHover: response.previewHover
    property alias previewPress: response.previewPress
    // Raised brightness while hovered; animated with the hover.
    readonly property alias glow: response.glow
    // What assistive technology reads after the name, and what a press
    // opens: "list", "sheet" or nothing.
    property string description
    property string opens
    readonly property string opensText: opens === "list" ? L.t("Открывает список")
                                        : opens === "sheet" ? L.t("Открывает окно") : ""

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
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
    Accessible.description: description !== "" && opensText !== "" ? description + ". " + opensText
                                                                    : description + opensText
    Accessible.onPressAction: KitActions.press(control)

    // Only a checkable button offers the toggle action.
    Connections {
        target: control.checkable ? control.Accessible : null
        function onToggleAction() { KitActions.press(control) }
    }

    PressResponse {
        id: response
        control: control
    }
}
