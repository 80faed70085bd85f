import QtQuick
import QtQuick.Layouts
import Wallet

// The delivered codes of a completed catalogue order, 600 wide: the title,
// then a spinner, the failure in orange, or the codes (each selectable, in a
// fixed-width font) with the e-mail note, or the service's message when
// there are none; "Закрыть" closes the sheet.
ColumnLayout {
    id: view

    property alias operationID: delivery.operationID
    readonly property alias model: delivery
    signal closeRequested()

    objectName: "catalogueDelivery"
    width: 600
    spacing: 18

    CatalogueDeliveryViewModel {
        id: delivery
        Component.onCompleted: load()
    }

    Item { implicitHeight: 10 }

    KitText {
        objectName: "catalogueDeliveryTitle"
        heading: true
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28 + 32
        horizontalAlignment: Text.AlignLeft
        text: delivery.title
        font.pixelSize: 22
        font.weight: Font.DemiBold
        color: Theme.ink
        wrapMode: Text.Wrap
    }

    KitSpinner {
        objectName: "catalogueDeliveryLoading"
        Layout.leftMargin: 28
        running: delivery.loading
        color: Theme.blue
        size: 24
    }

    KitText {
        objectName: "catalogueDeliveryFailure"
        visible: text !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        horizontalAlignment: Text.AlignLeft
        text: delivery.failure
        font.pixelSize: 16
        color: Theme.systemOrange
        wrapMode: Text.Wrap
    }

    KitText {
        objectName: "catalogueDeliveryMessage"
        visible: text !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        horizontalAlignment: Text.AlignLeft
        text: delivery.message
        font.pixelSize: 16
        color: Theme.ink
        wrapMode: Text.Wrap
    }

    Repeater {
        model: delivery.codes
        delegate: Item {
            required property string modelData
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            implicitHeight: code.implicitHeight + 32

            DarkGlassSurface {
                id: codeBox
                anchors.fill: parent
                radius: 16
            }
            // Selectable and copyable, by mouse and keyboard.
            TextEdit {
                id: code
                objectName: "catalogueCode"
                anchors.fill: parent
                anchors.margins: 16
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnTab: true
                persistentSelection: false
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                text: modelData
                font.family: "monospace"
                font.pixelSize: 22
                color: Theme.ink
                selectionColor: Theme.fade(Theme.blue, 0.45)
                selectedTextColor: Theme.ink
                horizontalAlignment: TextEdit.AlignLeft
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.selectable: true
                KeyboardFocus.frame: codeBox
            }
        }
    }

    KitText {
        objectName: "catalogueDeliveryNote"
        visible: text !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        horizontalAlignment: Text.AlignLeft
        text: delivery.emailNote
        font.pixelSize: 14
        color: Theme.muted
        wrapMode: Text.Wrap
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        Layout.bottomMargin: 28
        Item { Layout.fillWidth: true }
        SecondaryButton {
            objectName: "catalogueDeliveryClose"
            text: L.t("Закрыть")
            onClicked: view.closeRequested()
        }
    }
}
