import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// One product of the catalogue grid: its cover, name, the "platform ·
// region" line and "Выбрать". The whole card is the button; the grid moves
// the keyboard's current card (`current`), which the focus ring goes round.
T.AbstractButton {
    id: card

    property string name
    property string help
    property string detail
    property string coverPath
    property string coverName
    property bool playstation: false
    property bool current: false

    objectName: "catalogueCard"
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 20
    opacity: enabled ? (down ? 0.85 : 1) : 0.55

    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.description: detail
    Accessible.onPressAction: KitActions.press(card)

    background: Item {
        DarkGlassSurface {
            anchors.fill: parent
            radius: 24
            lightweight: true
            highlighted: false
        }
    }

    contentItem: ColumnLayout {
        spacing: 15

        CatalogueCover {
            Layout.fillWidth: true
            Layout.preferredHeight: 128
            coverPath: card.coverPath
            name: card.coverName
            playstation: card.playstation
        }

        KitText {
            id: nameText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: card.name
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Theme.ink
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            decorative: true
        }

        KitText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            visible: text !== ""
            text: card.detail
            font.pixelSize: 14
            color: Theme.muted
            elide: Text.ElideRight
            decorative: true
        }

        Item { Layout.fillHeight: true }

        Item {
            implicitWidth: chooseRow.implicitWidth + 36
            implicitHeight: chooseRow.implicitHeight + 22
            DarkGlassSurface {
                anchors.fill: parent
                radius: 24
                lightweight: true
            }
            Row {
                id: chooseRow
                anchors.centerIn: parent
                spacing: 6
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L.t("Выбрать")
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.blue
                    decorative: true
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: WalletLocalization.isRTL ? "arrow.left" : "arrow.right"
                    size: 16
                    color: Theme.blue
                }
            }
        }
    }

    // The tooltip: made only while the pointer rests on a card on show in a
    // window, and shown after half a second of rest (PointerRest says why
    // not by the tooltip's own delay).
    PointerRest {
        id: rest
        resting: card.hovered && card.visible && card.Window.window !== null
    }
    Loader {
        active: rest.resting
        sourceComponent: KitToolTip {
            parent: card
            delay: 0
            visible: rest.resting && rest.due
            text: card.help
        }
    }
}
