import QtQuick
import QtQuick.Layouts
import Wallet

// The PIN editor sheet in one of its modes ("create", "change", "remove").
// Opened by the security centre, or by the offer after a sign-in (later:
// the dismiss button reads "Позже"). It closes itself after a success.
WalletSheet {
    id: sheet

    property string mode: "create"
    property bool later: false
    property string contentName: "pinEditor"

    closable: !editor.busy
    // Opened or closed, the form is empty: no digits stay behind.
    onPresentedChanged: editor.reset()

    PinEditorModel {
        id: editor
        mode: sheet.mode
        onFinished: sheet.dismissed()
    }

    ColumnLayout {
        objectName: sheet.contentName
        width: 520
        spacing: 20

        SheetHeading {
            title: editor.title
            subtitle: editor.subtitle
            Layout.fillWidth: true
            Layout.margins: 32
            Layout.bottomMargin: 0
            Layout.rightMargin: 56
        }
        PinField {
            objectName: "pinCurrent"
            visible: editor.showCurrent
            title: L.t("Текущий код")
            value: editor.current
            focusOnAppear: sheet.presented && editor.showCurrent
            onEdited: text => editor.current = text
            Layout.leftMargin: 32
        }
        PinField {
            objectName: "pinNew"
            visible: editor.showNew
            title: L.t("Новый код из 4 цифр")
            value: editor.pin
            focusOnAppear: sheet.presented && sheet.mode === "create"
            onEdited: text => editor.pin = text
            Layout.leftMargin: 32
        }
        PinField {
            objectName: "pinRepeat"
            visible: editor.showNew
            title: L.t("Повторите код")
            value: editor.repeated
            onEdited: text => editor.repeated = text
            Layout.leftMargin: 32
        }
        KitText {
            objectName: "pinEditorMessage"
            visible: editor.message !== ""
            text: editor.message
            font.pixelSize: 15
            color: Theme.warning
            Layout.leftMargin: 32
        }
        RowLayout {
            Layout.margins: 32
            Layout.topMargin: 0
            Layout.fillWidth: true
            SecondaryButton {
                text: sheet.later ? L.t("Позже") : L.t("Отмена")
                enabled: !editor.busy
                onClicked: sheet.dismissed()
            }
            Item { Layout.fillWidth: true }
            PrimaryButton {
                objectName: "pinEditorSubmit"
                text: editor.submitTitle
                enabled: !editor.busy
                onClicked: editor.submit()
            }
        }
    }
}
