import QtQuick
import QtQuick.Layouts
import Wallet

// The two-column page layout: a main column at least `minimumPrimaryWidth`
// wide and a side column exactly `sidebarWidth` wide, 24 pt apart; stacked
// (main above side, both full width) when the row does not fit. Children of
// `primary` and `secondary` stack in columns; give them Layout.fillWidth.
Item {
    id: root

    property real sidebarWidth: 320
    property real minimumPrimaryWidth: 420
    property alias primary: primaryColumn.data
    property alias secondary: secondaryColumn.data
    // The main column's ideal width: its content's own (one-line texts count
    // at full length); a page with wrapping text may give a smaller one.
    property real primaryIdealWidth: primaryColumn.implicitWidth

    readonly property bool sideBySide: KitLayout.columnsSideBySide(width, primaryIdealWidth, minimumPrimaryWidth,
                                                                   sidebarWidth)

    implicitWidth: Math.max(primaryIdealWidth, minimumPrimaryWidth) + 24 + sidebarWidth
    implicitHeight: sideBySide ? Math.max(primaryColumn.implicitHeight, secondaryColumn.implicitHeight)
                               : primaryColumn.implicitHeight + 24 + secondaryColumn.implicitHeight
    Layout.fillWidth: true

    // Manual positions do not mirror by themselves: the main column leads.
    readonly property bool mirrored: LayoutMirroring.enabled

    ColumnLayout {
        id: primaryColumn
        x: root.sideBySide && root.mirrored ? root.width - width : 0
        y: 0
        width: root.sideBySide ? root.width - 24 - root.sidebarWidth : root.width
        spacing: 24
    }

    ColumnLayout {
        id: secondaryColumn
        x: root.sideBySide && !root.mirrored ? root.width - root.sidebarWidth : 0
        y: root.sideBySide ? 0 : primaryColumn.implicitHeight + 24
        width: root.sideBySide ? root.sidebarWidth : root.width
        spacing: 24
    }
}
