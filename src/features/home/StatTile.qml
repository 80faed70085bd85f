import QtQuick
import QtQuick.Layouts
import Wallet

// A titled figure with a symbol and a caption, filling the height of its row;
// with an action it offers "Уменьшить комиссию". Texts come looked up.
GlassCard {
    id: tile

    property string title
    property string value
    property string symbol
    property string caption
    property bool hasAction: false
    signal action()

    padding: 18
    spacing: 10
    Layout.fillHeight: true
    Layout.preferredWidth: 1

    RowLayout {
        Layout.fillWidth: true
        KitText {
            text: tile.title
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 14
            color: Theme.muted
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        SymbolIcon {
            name: tile.symbol
            size: 17
            color: Theme.fade(Theme.blue, 0.6)
        }
    }
    KitText {
        objectName: "tileValue"
        text: tile.value
        horizontalAlignment: Text.AlignLeft
        font.family: KitFonts.tabularFamily
        font.pixelSize: 28
        font.weight: Font.DemiBold
        color: Theme.ink
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
    KitText {
        text: tile.caption
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 14
        color: Theme.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    SecondaryButton {
        objectName: "tileAction"
        visible: tile.hasAction
        compact: true
        text: L.t("Уменьшить комиссию")
        font.pixelSize: 15
        Layout.alignment: Qt.AlignLeft
        onClicked: tile.action()
    }
}
