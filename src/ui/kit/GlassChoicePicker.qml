import QtQuick
import QtQuick.Layouts
import Wallet

// One choice among options that may be many: a glass tile showing the current
// choice; a click opens a searchable sheet of the options. The choice lives
// with the caller: bind `selection`, write back in onActivated.
//     GlassChoicePicker {
//         title: L.t("Монета и сеть"); choices: vm.assetChoices; selection: vm.coin
//         onActivated: (id) => vm.coin = id
//     }
// `choices` is a list of {id, title, detail}.
WalletPlainButton {
    id: root

    property string title
    property string selection
    property var choices: []
    property bool compact: false
    // Lines the choice's title may take before it is elided.
    property int titleLines: 1
    readonly property bool showing: sheet.presented
    signal activated(string id)

    function open() { sheet.presented = true }

    GlassChoiceModel {
        id: model
        choices: root.choices
        selection: root.selection
    }

    Layout.fillWidth: true
    implicitHeight: Math.max(compact ? 52 : 72, face.implicitHeight + 2 * (compact ? 14 : 18))
    implicitWidth: face.implicitWidth + 2 * (compact ? 14 : 18)
    padding: compact ? 14 : 18
    Accessible.name: title
    description: model.selectedTitle
    opens: "list"

    background: DarkGlassSurface {
        radius: root.compact ? 12 : 18
        highlighted: true
    }
    contentItem: RowLayout {
        id: face
        spacing: 12
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            // The picker reads out its title and choice itself.
            KitText {
                decorative: true
                horizontalAlignment: Text.AlignLeft
                text: model.hasSelection ? model.selectedTitle : root.title
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.ink
                wrapMode: root.titleLines > 1 ? Text.Wrap : Text.NoWrap
                maximumLineCount: root.titleLines
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            KitText {
                decorative: true
                horizontalAlignment: Text.AlignLeft
                visible: !root.compact && model.hasSelection && model.selectedDetail !== ""
                text: model.selectedDetail
                font.pixelSize: 14
                color: Theme.muted
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        SymbolIcon {
            name: "chevron.down.circle.fill"
            size: 17
            color: Theme.blue
        }
    }

    onClicked: open()

    GlassChoiceSheet {
        id: sheet
        title: root.title
        selection: root.selection
        choices: root.choices
        onChosen: (id) => root.activated(id)
    }
}
