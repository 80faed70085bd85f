import QtQuick
import QtQuick.Layouts
import Wallet

// The title block of every page but the overview: the title beside the header
// controls, then the subtitle with the page's own actions — on one line when
// the whole subtitle fits beside them, else the actions under it at the
// trailing side.
//     PageHeading { title: L.t("История"); subtitle: L.t("..."); actions: [ SecondaryButton { ... } ] }
ColumnLayout {
    id: root

    property string title
    property string subtitle
    property alias actions: actionRow.data

    readonly property bool rowLayout: KitLayout.headingRowFits(width, subtitleMetrics.advanceWidth,
                                                               actionRow.implicitWidth)

    spacing: 8
    Layout.fillWidth: true

    RowLayout {
        Layout.fillWidth: true
        spacing: 24

        KitText {
            heading: true
            horizontalAlignment: Text.AlignLeft
            text: root.title
            font.pixelSize: 34
            font.weight: Font.DemiBold
            font.letterSpacing: -0.7
            color: Theme.ink
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
        }
        Loader {
            active: KitHooks.headerControls !== null
            sourceComponent: KitHooks.headerControls
            Layout.alignment: Qt.AlignTop
        }
    }

    TextMetrics {
        id: subtitleMetrics
        text: root.subtitle
        font: subtitleText.font
    }

    GridLayout {
        Layout.fillWidth: true
        columns: root.rowLayout ? 2 : 1
        columnSpacing: 32
        rowSpacing: 14

        // A page without a subtitle says nothing here to a screen reader.
        KitText {
            id: subtitleText
            decorative: text === ""
            horizontalAlignment: Text.AlignLeft
            text: root.subtitle
            font.pixelSize: 16
            color: Theme.muted
            wrapMode: root.rowLayout ? Text.NoWrap : Text.Wrap
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        RowLayout {
            id: actionRow
            visible: children.length > 0
            spacing: 12
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
        }
    }
}
