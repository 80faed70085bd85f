import QtQuick
import QtQuick.Layouts
import Wallet

// One offer of the product sheet's list: name and region, the price with its
// approximate amount, and a tick on the chosen one (its place kept on the
// others). Unchoosable offers are greyed out. One choice of the list: a
// radio button, checked while chosen.
ChoiceButton {
    id: row

    property string name
    property string regionLabel
    property string priceText
    // Kopecks; below 0 without a price.
    property real total: -1

    objectName: "catalogueOfferRow"
    Layout.fillWidth: true
    padding: 12
    implicitHeight: Math.max(52, face.implicitHeight + 24)
    KeyboardFocus.radius: 16
    Accessible.name: name
    Accessible.description: [regionLabel, priceText].filter(t => t !== "").join(", ")

    background: Item {
        DarkGlassSurface {
            anchors.fill: parent
            radius: 16
            lightweight: true
            highlighted: row.chosen
        }
    }

    // The row reads out its name, region and price itself.
    contentItem: RowLayout {
        id: face
        spacing: 8

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            KitText {
                decorative: true
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: row.name
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.ink
                wrapMode: Text.Wrap
            }
            KitText {
                decorative: true
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                visible: text !== ""
                text: row.regionLabel
                font.pixelSize: 14
                color: Theme.muted
                elide: Text.ElideRight
            }
        }
        Item { Layout.minimumWidth: 4; Layout.fillWidth: true; Layout.maximumWidth: 4 }
        ColumnLayout {
            spacing: 1
            KitText {
                decorative: true
                Layout.alignment: Qt.AlignRight
                text: row.priceText
                font.pixelSize: 15
                font.family: KitFonts.tabularFamily
                color: Theme.ink
            }
            ApproxMoney {
                Accessible.ignored: true
                Layout.alignment: Qt.AlignRight
                visible: row.total >= 0 && text.length > 0
                minor: Math.max(0, row.total)
            }
        }
        Item {
            implicitWidth: 18
            implicitHeight: 18
            SymbolIcon {
                anchors.centerIn: parent
                name: "checkmark.circle.fill"
                size: 15
                color: Theme.blue
                opacity: row.chosen ? 1 : 0
            }
        }
    }
}
