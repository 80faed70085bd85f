import QtQuick
import QtQuick.Layouts
import Wallet

// The product sheet's content, 760 × 620: the header, then the confirmation
// while a quote is held, or the variant picker above the offers, inputs and
// action (or the switch's failure with "Обновить", or its loading). Its
// rules live in CatalogueDetailsViewModel.
Item {
    id: view

    required property CatalogueDetailsViewModel details

    objectName: "catalogueDetails"
    implicitWidth: 760
    implicitHeight: 620
    width: implicitWidth
    height: implicitHeight

    Component.onCompleted: details.appear()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        // The sheet's own round close button sits at the trailing corner.
        KitText {
            objectName: "catalogueDetailsTitle"
            heading: true
            Layout.fillWidth: true
            Layout.rightMargin: LayoutMirroring.enabled ? 0 : 32
            Layout.leftMargin: LayoutMirroring.enabled ? 32 : 0
            horizontalAlignment: Text.AlignLeft
            text: view.details.title
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: Theme.ink
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        CatalogueConfirmation {
            visible: view.details.hasQuote
            details: view.details
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        GlassChoicePicker {
            objectName: "catalogueVariant"
            visible: !view.details.hasQuote && view.details.showVariantPicker
            compact: true
            title: L.t("Регион")
            choices: view.details.variantChoices
            selection: view.details.selectedCategory
            enabled: !view.details.busy
            onActivated: id => view.details.chooseVariant(id)
        }

        // The last switch failed.
        ColumnLayout {
            visible: !view.details.hasQuote && view.details.regionFailure !== ""
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 14
            KitText {
                objectName: "catalogueRegionFailure"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: view.details.regionFailure
                font.pixelSize: 16
                color: Theme.systemOrange
                wrapMode: Text.Wrap
            }
            SecondaryButton {
                objectName: "catalogueRegionRetry"
                text: L.t("Обновить")
                onClicked: view.details.retryRegion()
            }
            Item { Layout.fillHeight: true }
        }

        // The chosen variant's offers are on their way.
        Item {
            objectName: "catalogueRegionLoading"
            visible: !view.details.hasQuote && view.details.regionFailure === "" && view.details.regionPending
            Layout.fillWidth: true
            Layout.fillHeight: true
            Accessible.role: Accessible.StaticText
            Accessible.name: L.t("Загружаем каталог…")
            Column {
                anchors.centerIn: parent
                spacing: 12
                KitSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                    color: Theme.blue
                    size: 24
                }
                KitText {
                    decorative: true
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L.t("Загружаем каталог…")
                    font.pixelSize: 16
                    color: Theme.muted
                }
            }
        }

        CataloguePurchaseLayout {
            id: purchase
            objectName: "cataloguePurchase"
            visible: !view.details.hasQuote && view.details.regionFailure === "" && !view.details.regionPending
            enabled: !view.details.busy
            Layout.fillWidth: true
            Layout.fillHeight: true

            offers: [
                CatalogueOfferPicker {
                    details: view.details
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
            ]
            fields: [
                CatalogueRecipientFields {
                    details: view.details
                    Layout.fillWidth: true
                }
            ]
            action: [
                CatalogueQuoteAction {
                    details: view.details
                    Layout.fillWidth: true
                }
            ]
        }
    }
}
