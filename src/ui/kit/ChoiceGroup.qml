import QtQuick
import Wallet

// The set of ChoiceButtons one choice is made from, named for assistive
// technology (a grouping that reads out its title before its choices). It
// takes the size of its one child, which lays the choices out:
//     ChoiceGroup {
//         title: L.t("Оплата")
//         Layout.fillWidth: true
//         RowLayout { width: parent.width; Repeater { ... ChoiceButton { ... } } }
//     }
Item {
    id: group

    property string title
    readonly property Item body: children.length > 0 ? children[0] : null

    implicitWidth: body ? body.implicitWidth : 0
    implicitHeight: body ? body.implicitHeight : 0
    Accessible.role: Accessible.Grouping
    Accessible.name: title
}
