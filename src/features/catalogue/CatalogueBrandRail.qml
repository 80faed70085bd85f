import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// The brand chips: "Все", then one chip per brand of the loaded list, in a
// lazily made horizontal list with a scroll indicator.
ListView {
    id: rail

    required property CatalogueViewModel catalogue

    objectName: "brandRail"
    orientation: ListView.Horizontal
    spacing: 8
    topMargin: 4
    bottomMargin: 4
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    implicitHeight: 44 + 8 + 6
    Layout.fillWidth: true
    Layout.preferredHeight: implicitHeight
    Accessible.role: Accessible.List
    Accessible.name: L.t("Бренды")

    // "*" stands for every brand.
    model: ["*"].concat(rail.catalogue.brands)

    delegate: CatalogueTabButton {
        required property string modelData
        required property int index
        objectName: "brandChip-" + index
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: modelData === "*" ? L.t("Все") : modelData
        selected: rail.catalogue.brand === modelData
        onClicked: rail.catalogue.selectBrand(modelData)
        onActiveFocusChanged: if (activeFocus) rail.positionViewAtIndex(index, ListView.Contain)
    }

    T.ScrollIndicator.horizontal: T.ScrollIndicator {
        id: indicator
        padding: 1
        contentItem: Rectangle {
            implicitWidth: 4
            implicitHeight: 4
            radius: 2
            color: Theme.fade(Theme.ink, 0.35)
            opacity: rail.contentWidth > rail.width ? 1 : 0
        }
    }
}
