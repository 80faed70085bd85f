import QtQuick
import QtQuick.Layouts
import Wallet

// The search card: the search field and "Найти" (typing alone loads
// nothing), the payment note and, for Steam Gifts, the App ID hint.
GlassCard {
    id: card

    required property CatalogueViewModel catalogue

    padding: 24
    spacing: 14

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Field {
            id: field
            objectName: "catalogueSearch"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
            title: L.t("Поиск по названию или региону")
            placeholder: L.t(card.catalogue.searchPlaceholder)
            value: card.catalogue.search
            onEdited: text => card.catalogue.search = text
            input.Accessible.name: title
        }
        SecondaryButton {
            objectName: "catalogueFind"
            Layout.alignment: Qt.AlignBottom
            Layout.bottomMargin: 4
            text: L.t("Найти")
            enabled: !card.catalogue.loading
            onClicked: card.catalogue.find()
        }
    }

    KitText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: L.t("Оплата с подтверждённого баланса Dodazu. Пополнить его можно через СБП, Stripe в USD или криптовалюту. Точная цена известна до списания.")
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.muted
    }

    KitText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        visible: card.catalogue.showGiftsHint
        text: L.t("Здесь популярные игры Steam. Для другой игры введите её Steam App ID.")
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.blue
    }
}
