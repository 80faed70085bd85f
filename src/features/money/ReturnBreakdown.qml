import QtQuick
import QtQuick.Layouts
import Wallet

// The breakdown of a return quote or a submitted return: what leaves the
// Dodazu, the 1 % fee, what is paid out, and through which channels.
//     ReturnBreakdown { model: vm.quoteBreakdown }
ColumnLayout {
    id: root

    // {rows: [{title, value, prominent, approx}], parts: [{key, label,
    // address, amount, fee}], note}
    property var model: ({})

    spacing: 10
    Layout.fillWidth: true

    Repeater {
        model: root.model.rows || []
        MoneyRow {
            required property var modelData
            title: modelData.title
            value: modelData.value
            prominent: modelData.prominent
            approxMinor: modelData.approx
        }
    }

    DisclosureGroup {
        objectName: root.objectName + "Channels"
        title: L.t("Каналы возврата")
        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(200, parts.implicitHeight)
            contentWidth: width
            contentHeight: parts.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: parts
                width: parent.width
                spacing: 10
                Repeater {
                    model: root.model.parts || []
                    RowLayout {
                        required property var modelData
                        spacing: 12
                        Layout.fillWidth: true
                        ColumnLayout {
                            spacing: 4
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            KitText {
                                text: modelData.label
                                font.pixelSize: 16
                                color: Theme.ink
                                horizontalAlignment: Text.AlignLeft
                            }
                            TextEdit {
                                visible: modelData.address !== ""
                                text: modelData.address
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.WrapAnywhere
                                font.family: "monospace"
                                font.pixelSize: 14
                                color: Theme.ink
                                Layout.fillWidth: true
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                        ColumnLayout {
                            spacing: 4
                            Layout.alignment: Qt.AlignTop
                            KitText {
                                text: modelData.amount
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                font.family: KitFonts.tabularFamily
                                color: Theme.ink
                                Layout.alignment: Qt.AlignRight
                            }
                            KitText {
                                visible: modelData.fee !== ""
                                text: modelData.fee
                                font.pixelSize: 14
                                color: Theme.muted
                                Layout.alignment: Qt.AlignRight
                            }
                        }
                    }
                }
            }
        }
    }

    KitText {
        text: root.model.note || ""
        font.pixelSize: 14
        color: Theme.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
    }
}
