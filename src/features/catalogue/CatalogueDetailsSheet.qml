import QtQuick
import Wallet

// The product sheet over the catalogue page, shown while the page has a
// product open. Every opening builds its content anew; closing it, by its
// own means or after an order, closes the product.
WalletSheet {
    id: sheet

    required property CatalogueViewModel catalogue
    // The open product's sheet model; kept when the product closes, so the
    // content never sees it go while it is being taken down.
    property CatalogueDetailsViewModel shown: null

    presented: catalogue.details !== null
    closable: !WalletStore.busy
    onDismissed: catalogue.closeSelection()

    Component.onCompleted: shown = catalogue.details
    Connections {
        target: sheet.catalogue
        function onSelectionChanged() {
            if (sheet.catalogue.details !== null)
                sheet.shown = sheet.catalogue.details
        }
    }

    // Made once the open product's model is shown here, never with none.
    Loader {
        active: sheet.shown !== null && sheet.catalogue.details === sheet.shown
        sourceComponent: CatalogueDetailsView {
            details: sheet.shown
        }
    }
}
