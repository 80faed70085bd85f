import QtQuick
import QtQuick.Controls.Basic
import Wallet

// The language chooser: a compact button with the current language's flag
// that opens a grid of every interface language. Choosing one switches the
// whole window to it.
Item {
    id: root
    // The grid's columns, as the place that shows the chooser gives them.
    property int columns: 3
    property real minimumColumnWidth: 150
    property real columnSpacing: 6

    implicitWidth: trigger.implicitWidth
    implicitHeight: trigger.implicitHeight

    LanguageChooser { id: chooser }

    Button {
        id: trigger
        objectName: "languageFlagsTrigger"
        anchors.fill: parent
        hoverEnabled: true
        leftPadding: 14
        rightPadding: 14
        topPadding: 6
        bottomPadding: 6
        opacity: pressed ? 0.68 : (enabled ? 1 : 0.4)
        Accessible.name: chooser.accessibilityLabel
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: L.t("Язык")
        onClicked: chooser.toggle()

        contentItem: Row {
            spacing: 6
            height: 24
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chooser.flag
                font.pixelSize: 20
                color: L10nColors.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10nColors.chevronDown
                font.family: L10nColors.symbolFont
                font.pixelSize: 14
                color: L10nColors.muted
            }
        }
        background: Rectangle {
            implicitHeight: 36
            radius: height / 2
            color: L10nColors.alpha(L10nColors.surface, 0.92)
            border.width: 1
            border.color: trigger.hovered ? L10nColors.alpha(L10nColors.blue, 0.4) : L10nColors.line
        }
    }

    Popup {
        id: popup
        objectName: "languageFlagsPopup"
        parent: trigger
        x: (trigger.width - width) / 2
        y: trigger.height + 8
        width: 560
        padding: 16
        margins: 8
        focus: true
        // Pressing the trigger toggles; pressing anywhere else closes.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: chooser.dismiss()

        background: Rectangle {
            radius: 14
            color: L10nColors.canvas
            border.width: 1
            border.color: L10nColors.line
        }

        contentItem: Column {
            spacing: 12
            Text {
                text: L.t("Выберите язык")
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: L10nColors.ink
            }
            Grid {
                id: grid
                width: parent.width
                columns: root.columns
                columnSpacing: root.columnSpacing
                rowSpacing: 6
                readonly property real cellWidth: Math.max(root.minimumColumnWidth,
                                                           (width - (columns - 1) * columnSpacing) / columns)
                Repeater {
                    model: chooser.languages
                    delegate: Button {
                        id: cell
                        required property var modelData
                        objectName: "language_" + modelData.code
                        width: grid.cellWidth
                        height: 38
                        leftPadding: 10
                        rightPadding: 10
                        opacity: pressed ? 0.68 : (enabled ? 1 : 0.4)
                        Accessible.name: modelData.name
                        Accessible.selectable: true
                        Accessible.selected: modelData.selected
                        onClicked: chooser.choose(modelData.code)

                        contentItem: Row {
                            spacing: 10
                            Text {
                                id: cellFlag
                                anchors.verticalCenter: parent.verticalCenter
                                text: cell.modelData.flag
                                font.pixelSize: 19
                                color: L10nColors.ink
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: cell.availableWidth - cellFlag.width - parent.spacing
                                text: cell.modelData.name
                                // Names in right-to-left scripts keep to the leading edge too.
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: 13
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 10
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: L10nColors.ink
                            }
                        }
                        background: Rectangle {
                            radius: 9
                            color: cell.modelData.selected ? L10nColors.alpha(L10nColors.blue, 0.18) : "transparent"
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: chooser
        function onShownChanged() {
            if (chooser.shown)
                popup.open()
            else
                popup.close()
        }
    }
}
