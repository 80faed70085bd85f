import QtQuick
import QtQuick.Layouts
import Wallet

// What the product sheet asks before a price: the notice of a product that
// cannot be ordered online, the chosen offer with its quantity, one input
// per recipient field, the activation country, and the notes. Names, labels
// and notes from the service are shown as received.
ColumnLayout {
    id: fields

    required property CatalogueDetailsViewModel details
    spacing: 12

    component Note: KitText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        visible: text !== ""
        font.pixelSize: 14
        color: Theme.muted
        wrapMode: Text.Wrap
    }

    Note {
        objectName: "catalogueBlocked"
        visible: fields.details.blocked
        text: L.t("Эта услуга требует защищённого сопровождения. Онлайн-заказ пока недоступен; деньги не списаны.")
        color: Theme.systemOrange
    }

    // The chosen offer's rows sit directly in this layout, not in a nested
    // one: a nested layout keeps stale positions when a note's height
    // changes while its column is being sized (Qt 6.4).
    Column {
        visible: fields.details.showOffer
        Layout.fillWidth: true
        spacing: 4
        KitText {
            objectName: "catalogueOfferName"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: fields.details.offerName
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.ink
            wrapMode: Text.Wrap
        }
        KitText {
            id: offerRegion
            width: parent.width
            visible: offerRegion.text !== ""
            horizontalAlignment: Text.AlignLeft
            text: fields.details.offerRegion
            font.pixelSize: 14
            color: Theme.blue
            wrapMode: Text.Wrap
        }
    }

    CatalogueCompactField {
        id: quantityField
        objectName: "catalogueQuantity"
        visible: fields.details.showOffer
        label: fields.details.quantityLabel
        value: fields.details.quantity
        onEdited: text => fields.details.quantity = text
    }
    Note {
        id: rangeNote
        visible: fields.details.showOffer && rangeNote.text !== ""
        text: fields.details.rangeText
    }

    Column {
        visible: fields.details.showOffer && recipientRows.count > 0
        Layout.fillWidth: true
        spacing: 12
        Repeater {
            id: recipientRows
            model: fields.details.fields
            delegate: CatalogueCompactField {
                id: recipientField
                required property var modelData
                objectName: "catalogueField-" + modelData.id
                width: parent ? parent.width : 0
                label: modelData.name
                value: modelData.value
                onEdited: text => fields.details.setInput(modelData.id, text)
            }
        }
    }

    GlassChoicePicker {
        id: countryPicker
        objectName: "catalogueCountry"
        visible: fields.details.showOffer && fields.details.showCountry
        compact: true
        title: L.t("Страна активации")
        choices: fields.details.countryChoices
        selection: fields.details.country
        onActivated: id => fields.details.country = id
    }

    Note {
        id: offerNote
        visible: fields.details.showOffer && offerNote.text !== ""
        text: fields.details.offerNote
    }

    Note { text: fields.details.productNote }
    Note {
        text: fields.details.fundingNote
        color: Theme.blue
    }
    Note { text: L.t("Проверьте регион, платформу и условия активации. Приобретённый код выдаётся в истории заказа; перевод на аккаунт подтверждает поставщик.") }
    Note { text: L.t("Тарифы Lite и Ultra действуют на весь каталог. Лимиты общие с пополнениями Steam; точная комиссия указана в расчёте.") }
}
