import QtQuick
import QtQuick.Layouts
import Wallet

// The product sheet: a sheet of the navigation, opened by the catalogue page
// with the open product's CatalogueDetailsViewModel as its argument. Every
// opening builds its content anew; closing it, by its own means or after an
// order, closes the product. Opened with no product it says the catalogue is
// not available.
WalletSheet {
    id: sheet

    // The product given with the opening, null when none.
    property CatalogueDetailsViewModel current: null
    // The one on show; kept when the product closes, so the content never
    // sees it go while it is being taken down.
    property CatalogueDetailsViewModel shown: null

    function take() {
        const given = WalletNavigation.argumentOf("product")
        current = given instanceof CatalogueDetailsViewModel ? given : null
        if (current !== null)
            shown = current
    }
    Component.onCompleted: take()
    Connections {
        target: WalletNavigation
        function onSheetChanged() { sheet.take() }
    }

    Item {
        objectName: "sheet-product"
        implicitWidth: product.active ? product.implicitWidth : notice.implicitWidth
        implicitHeight: product.active ? product.implicitHeight : notice.implicitHeight
        width: implicitWidth
        height: implicitHeight

        // Made once the open product's model is shown here, never with none.
        Loader {
            id: product
            active: sheet.shown !== null && sheet.current === sheet.shown
            sourceComponent: CatalogueDetailsView {
                details: sheet.shown
            }
        }

        ColumnLayout {
            id: notice
            objectName: "productUnavailable"
            visible: sheet.shown === null
            spacing: 20
            KitText {
                color: Theme.ink
                Layout.topMargin: 32
                Layout.leftMargin: 32
                Layout.rightMargin: 56
                Layout.maximumWidth: 480
                wrapMode: Text.Wrap
                text: L.t("Каталог временно недоступен. Деньги не списаны.")
                font.pixelSize: 20
            }
            SecondaryButton {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 32
                text: L.t("Готово")
                onClicked: sheet.dismiss()
            }
        }
    }
}
