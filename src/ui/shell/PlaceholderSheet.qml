import QtQuick
import QtQuick.Layouts
import Wallet

// A sheet of a part that is not in this version yet: it opens and closes
// from its flag like the real one and says that it comes soon.
WalletSheet {
    id: sheet

    property string name
    property string title: L.t("Раздел скоро откроется")
    property string symbol: "sparkles"
    // Shown under the notice (what the part already offers).
    property Component accessory: null

    ColumnLayout {
        objectName: "sheet-" + sheet.name
        width: 560
        spacing: 18
        Item { implicitHeight: 14 }
        SheetHeading {
            title: sheet.title
            subtitle: L.t("Мы готовим эту страницу. Она появится в одном из ближайших обновлений Dodazu.")
            Layout.leftMargin: 32
            Layout.rightMargin: 56
        }
        EmptyState {
            symbol: sheet.symbol
            Layout.bottomMargin: 18
        }
        Loader {
            active: sheet.accessory !== null
            visible: active
            sourceComponent: sheet.accessory
            Layout.fillWidth: true
        }
    }
}
