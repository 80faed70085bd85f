import QtQuick
import QtQuick.Layouts
import Wallet

// One operation as a line: icon, title, status (compact) or login and date
// (full), the status column (full), and the signed amount with its
// approximate value. The whole row is a button that opens the operation.
//     OperationRow { operation: modelData; compact: true }
WalletPlainButton {
    id: row

    property var operation
    property bool compact: false

    readonly property alias model: rowModel

    Layout.fillWidth: true
    leftPadding: 0
    rightPadding: 0
    topPadding: compact ? 4 : 12
    bottomPadding: compact ? 4 : 12
    // The row reads out its texts as its name and description; the
    // approximate amount, when shown, stays a text of its own.
    Accessible.name: rowModel.accessibleName
    Accessible.description: rowModel.accessibleDescription
    onClicked: rowModel.activate()

    OperationRowModel {
        id: rowModel
        operation: row.operation
        compact: row.compact
    }

    contentItem: RowLayout {
        spacing: 12

        Rectangle {
            implicitWidth: 38
            implicitHeight: 38
            radius: 12
            color: Theme.fade(rowModel.tint, 0.07)
            SymbolIcon {
                anchors.centerIn: parent
                name: rowModel.symbol
                size: 17
                color: rowModel.tint
            }
        }

        ColumnLayout {
            spacing: 5
            Layout.fillWidth: true
            KitText {
                decorative: true
                objectName: "operationTitle"
                text: rowModel.title
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.ink
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            KitText {
                decorative: true
                objectName: "operationDetail"
                text: rowModel.detail
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 14
                color: Theme.muted
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }

        KitText {
            decorative: true
            objectName: "operationStatus"
            visible: !row.compact
            text: rowModel.statusText
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 14
            font.weight: Font.Medium
            color: rowModel.statusColor
            Layout.rightMargin: 16
        }

        ColumnLayout {
            spacing: 1
            KitText {
                decorative: true
                objectName: "operationAmount"
                text: rowModel.amountText
                horizontalAlignment: Text.AlignLeft
                font.family: KitFonts.tabularFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: rowModel.amountColor
                Layout.alignment: Qt.AlignRight
            }
            ApproxMoney {
                minor: rowModel.shownAmount
                Layout.alignment: Qt.AlignRight
            }
        }
    }
}
