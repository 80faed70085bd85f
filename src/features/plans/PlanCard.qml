import QtQuick
import QtQuick.Layouts
import Wallet

// One plan card: name, description, SBP rate, perks, price and the button.
// `offer` is one entry of PlansViewModel.cards.
Item {
    id: card

    property var offer: ({})
    signal chosen()

    objectName: "planCard_" + (offer.id || "")
    implicitWidth: 288
    implicitHeight: column.implicitHeight + 46
    Accessible.role: Accessible.Grouping
    Accessible.name: offer.name || ""

    DarkGlassSurface {
        anchors.fill: parent
        radius: 25
        highlighted: !!card.offer.featured
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 23
        spacing: 20

        RowLayout {
            Layout.fillWidth: true
            KitText {
                color: Theme.ink
                heading: true
                text: card.offer.name || ""
                font.pixelSize: 22
                font.weight: Font.Bold
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            SymbolIcon {
                visible: !!card.offer.featured
                name: "star.fill"
                color: Theme.blue
                size: 16
            }
        }

        KitText {
            text: card.offer.description || ""
            color: Theme.muted
            font.pixelSize: 15
            wrapMode: Text.Wrap
            verticalAlignment: Text.AlignTop
            Layout.fillWidth: true
            Layout.minimumHeight: 46
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            KitText {
                text: card.offer.rate || ""
                color: Theme.blue
                font.pixelSize: 34
                font.weight: Font.Bold
            }
            KitText {
                text: L.t("комиссия через СБП")
                color: Theme.muted
                font.pixelSize: 14
            }
        }

        Rectangle {
            implicitHeight: 1
            color: Theme.line
            Layout.fillWidth: true
        }

        // The perks take the height a taller neighbour in the row leaves, so
        // price and button line up across the cards.
        ColumnLayout {
            spacing: 16
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 156
            Layout.alignment: Qt.AlignTop
            Repeater {
                model: card.offer.perks || []
                RowLayout {
                    required property string modelData
                    spacing: 8
                    Layout.fillWidth: true
                    // A nested layout would share the spare height with the
                    // filler below; a perk keeps its own lines.
                    Layout.fillHeight: false
                    SymbolIcon { name: "checkmark"; color: Theme.blue; size: 15 }
                    KitText {
                        text: parent.modelData
                        color: Theme.ink
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            KitText {
                color: Theme.ink
                objectName: "planPrice"
                text: card.offer.priceLine || ""
                font.pixelSize: 18
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            ApproxMoney {
                visible: card.offer.approxMinor !== undefined && card.offer.approxMinor >= 0 && text.length > 0
                minor: Math.max(0, card.offer.approxMinor || 0)
            }
        }

        PrimaryButton {
            objectName: "planButton_" + (card.offer.id || "")
            text: card.offer.title || ""
            enabled: !!card.offer.enabled
            Layout.fillWidth: true
            onClicked: card.chosen()
        }
    }
}
