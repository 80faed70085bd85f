import QtQuick
import QtQuick.Layouts
import Wallet

// The offer picker of the product sheet: the search, the compact filter
// pickers (region and currency only when there are two or more to choose
// from), the count found, and the lazy list of offers.
ColumnLayout {
    id: picker

    required property CatalogueDetailsViewModel details

    spacing: 10

    CatalogueCompactField {
        objectName: "catalogueOfferSearch"
        label: L.t("Поиск по номиналу или названию")
        value: picker.details.offerSearch
        onEdited: text => picker.details.offerSearch = text
    }

    // Two equal columns; a long choice wraps onto a second line, and the
    // other picker of its row grows with it.
    GridLayout {
        Layout.fillWidth: true
        // The list below takes the free height, never the pickers.
        Layout.fillHeight: false
        columns: 2
        rowSpacing: 8
        columnSpacing: 8

        GlassChoicePicker {
            objectName: "catalogueRegionFilter"
            visible: picker.details.showRegionFilter
            compact: true
            titleLines: 2
            Layout.minimumWidth: 10
            Layout.preferredWidth: 100
            Layout.fillHeight: true
            title: L.t("Регион")
            choices: picker.details.regionFilterChoices
            selection: picker.details.filterRegion
            onActivated: id => picker.details.filterRegion = id
        }
        GlassChoicePicker {
            objectName: "catalogueUnitFilter"
            visible: picker.details.showUnitFilter
            compact: true
            titleLines: 2
            Layout.minimumWidth: 10
            Layout.preferredWidth: 100
            Layout.fillHeight: true
            title: L.t("Валюта")
            choices: picker.details.unitFilterChoices
            selection: picker.details.filterUnit
            onActivated: id => picker.details.filterUnit = id
        }
        GlassChoicePicker {
            objectName: "catalogueSort"
            compact: true
            titleLines: 2
            Layout.minimumWidth: 10
            Layout.preferredWidth: 100
            Layout.fillHeight: true
            title: L.t("Порядок")
            choices: picker.details.sortChoices
            selection: picker.details.sort
            onActivated: id => picker.details.sort = id
        }
        GlassChoicePicker {
            objectName: "catalogueStock"
            compact: true
            titleLines: 2
            Layout.minimumWidth: 10
            Layout.preferredWidth: 100
            Layout.fillHeight: true
            title: L.t("Наличие")
            choices: picker.details.stockChoices
            selection: picker.details.filterStock
            onActivated: id => picker.details.filterStock = id
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        KitText {
            objectName: "catalogueFound"
            Layout.alignment: Qt.AlignTop
            horizontalAlignment: Text.AlignLeft
            text: picker.details.foundText
            font.pixelSize: 14
            color: Theme.muted
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        // Given only what the count leaves, the rate note wraps rather than
        // running past the offers.
        DisplayCurrencyPicker {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.minimumWidth: Math.min(implicitWidth, 160)
            Layout.maximumWidth: implicitWidth
        }
    }

    ListView {
        id: list
        objectName: "catalogueOffers"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 8
        topMargin: 4
        bottomMargin: 4
        leftMargin: 4
        rightMargin: 4
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: false
        // No rows made ahead in the background: a switch of region replaces
        // the whole list, and a row still being made for the old one would
        // be cancelled past the new list's end.
        cacheBuffer: 0
        model: picker.details.offers
        // The offers are the radio buttons of one group.
        Accessible.role: Accessible.Grouping
        Accessible.name: picker.details.foundText

        delegate: CatalogueOfferRow {
            required property int index
            required property int offerIndex
            required property bool choosable
            required name
            required regionLabel
            required priceText
            required total
            required chosen
            width: list.width - list.leftMargin - list.rightMargin
            enabled: choosable
            KeyboardFocus.order: index
            onClicked: picker.details.select(offerIndex)
        }

        footer: KitText {
            objectName: "catalogueNothingFound"
            visible: picker.details.nothingFound
            width: list.width - list.leftMargin - list.rightMargin
            height: visible ? implicitHeight + 8 : 0
            horizontalAlignment: Text.AlignHCenter
            text: L.t("Ничего не найдено. Измените поиск.")
            font.pixelSize: 15
            color: Theme.muted
            wrapMode: Text.Wrap
        }
    }
}
