import QtQuick
import QtQuick.Layouts
import Wallet

// The product sheet's purchase area: the offers on the leading side taking
// the free width, a divider, and a column 290 wide with the recipient inputs
// scrolling above the action, which never scrolls away.
//     CataloguePurchaseLayout {
//         offers: [ OfferPicker { Layout.fillWidth: true; Layout.fillHeight: true } ]
//         fields: [ ... ]
//         action: [ ... ]
//     }
RowLayout {
    id: root

    property alias offers: offersColumn.data
    property alias fields: fieldsColumn.data
    property alias action: actionColumn.data
    // The inputs' scroll area, so a focused input can be brought into view.
    readonly property alias fieldsArea: fieldsArea

    spacing: 16

    // The offers take what the recipient column leaves, however wide their
    // own content (a long note or name) would make them: a preferred width
    // of their content would share the shortfall with the inputs.
    ColumnLayout {
        id: offersColumn
        Layout.fillWidth: true
        Layout.preferredWidth: 0
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignTop
        spacing: 10
    }

    Rectangle {
        Layout.fillHeight: true
        implicitWidth: 1
        color: Theme.line
    }

    ColumnLayout {
        Layout.preferredWidth: 290
        Layout.maximumWidth: 290
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignTop
        spacing: 12

        Flickable {
            id: fieldsArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: fieldsColumn.implicitHeight + 8
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: fieldsColumn
                x: 4
                y: 4
                width: fieldsArea.width - 8
                spacing: 12
            }
        }

        ColumnLayout {
            id: actionColumn
            Layout.fillWidth: true
            spacing: 8
        }
    }
}
