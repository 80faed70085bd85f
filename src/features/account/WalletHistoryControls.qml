import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wallet

// The block above the history listing: the search field and the five kind
// chips. It edits the page's search text and kind through its view-model and
// is never disabled; the page decides when to load.
ColumnLayout {
    id: root

    required property HistoryViewModel model
    readonly property alias searchField: input

    spacing: 12
    Layout.fillWidth: true

    // --- search ------------------------------------------------------------
    Rectangle {
        id: searchBox
        objectName: "historySearch"
        Layout.fillWidth: true
        implicitHeight: Math.max(52, input.implicitHeight + 24)
        radius: 16
        color: Theme.glass

        property real focusLevel: input.activeFocus ? 1 : 0
        Behavior on focusLevel {
            enabled: !Motion.reduceMotion
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1 + 0.5 * searchBox.focusLevel
            border.color: searchBox.focusLevel > 0.5 ? Theme.fade(Theme.blue, 0.7) : Theme.line
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 10
            spacing: 10

            SymbolIcon {
                name: "magnifyingglass"
                size: 16
                color: Theme.blue
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                KitText {
                    decorative: true
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    visible: input.text === "" && input.preeditText === ""
                    text: L.t("Поиск по логину или операции")
                    font.pixelSize: 16
                    color: Theme.fade(Theme.muted, 0.7)
                    elide: Text.ElideRight
                }
                T.TextField {
                    id: input
                    objectName: "historySearchField"
                    anchors.fill: parent
                    text: root.model.query
                    font.pixelSize: 16
                    color: Theme.ink
                    selectionColor: Theme.fade(Theme.blue, 0.45)
                    selectedTextColor: Theme.ink
                    horizontalAlignment: TextInput.AlignLeft
                    verticalAlignment: TextInput.AlignVCenter
                    selectByMouse: true
                    background: null
                    KeyboardFocus.frame: searchBox
                    Accessible.name: L.t("Поиск по логину или операции")
                    onTextEdited: root.model.query = text
                    Keys.onEscapePressed: root.model.clearSearch()
                }
            }
            WalletPlainButton {
                objectName: "historySearchClear"
                visible: root.model.showClear
                implicitWidth: 28
                implicitHeight: 28
                symbol: "xmark"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.muted
                Accessible.name: L.t("Очистить поиск")
                onClicked: {
                    root.model.clearSearch()
                    input.forceActiveFocus()
                }
            }
        }
    }

    // --- kind chips ----------------------------------------------------------
    // One row when all five fit, else "all" and "steam" over the other three.
    Item {
        id: chips
        objectName: "historyKinds"
        Layout.fillWidth: true
        implicitHeight: oneRow ? first.implicitHeight : first.implicitHeight + 8 + second.implicitHeight
        readonly property bool oneRow: first.implicitWidth + 8 + second.implicitWidth <= width
        // One kind at a time: radio buttons named as a group.
        Accessible.role: Accessible.Grouping
        Accessible.name: L.t("Тип")

        // Rows lead from the trailing edge in a right-to-left language.
        readonly property bool mirrored: LayoutMirroring.enabled
        Row {
            id: first
            spacing: 8
            x: chips.mirrored ? chips.width - first.implicitWidth : 0
            Repeater {
                model: root.model.kinds.slice(0, 2)
                delegate: chip
            }
        }
        Row {
            id: second
            spacing: 8
            x: {
                const lead = chips.oneRow ? first.implicitWidth + 8 : 0
                return chips.mirrored ? chips.width - lead - second.implicitWidth : lead
            }
            y: chips.oneRow ? 0 : first.implicitHeight + 8
            Repeater {
                model: root.model.kinds.slice(2)
                delegate: chip
            }
        }
        Component {
            id: chip
            ChoiceButton {
                id: kind
                required property var modelData
                objectName: "historyKind-" + modelData.key
                responseStyle: ButtonResponse.Primary
                chosen: modelData.selected
                text: modelData.title
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                topPadding: 9
                bottomPadding: 9
                leftPadding: 16
                rightPadding: 16
                implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
                containmentMask: ShapeMask { width: kind.width; height: kind.height }
                onClicked: root.model.filter = modelData.key
                background: GlassCapsule {
                    tint: kind.chosen ? Theme.fade(Theme.action, 0.92) : Theme.glass
                    Rectangle {
                        anchors.fill: parent
                        visible: kind.chosen
                        radius: height / 2
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.fade(Theme.blue, 0.7)
                    }
                }
            }
        }
    }
}
