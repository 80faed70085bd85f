import QtQuick
import Wallet

// The delivered codes of a catalogue order in a sheet of their own. Every
// presentation builds the view anew, and that view loads again.
WalletSheet {
    id: sheet

    property string operationID

    Loader {
        active: sheet.presented
        sourceComponent: CatalogueDeliveryView {
            operationID: sheet.operationID
            onCloseRequested: sheet.dismiss()
        }
    }
}
