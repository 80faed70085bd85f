// The update indicator in the page header.
import QtQuick
import Wallet

// The page header's update button: on show while a release is on offer;
// opens the update sheet. Place it first among the header controls.
SecondaryButton {
    id: control
    objectName: "updateIndicator"

    readonly property UpdateViewModel model: UpdateViewModel {}

    visible: model.showsIndicator
    compact: true
    Accessible.name: L.t("Доступно обновление")
    onClicked: model.openSheet()

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        SymbolIcon {
            anchors.centerIn: parent
            name: "arrow.down.circle.fill"
            size: 14
            color: Theme.blue
        }
    }

    KitToolTip {
        visible: control.hovered
        text: L.t("Обновления Dodazu")
    }
}
