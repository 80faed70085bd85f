import QtQuick
import QtQuick.Templates as T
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

    SecondaryButton {
        id: trigger
        objectName: "languageFlagsTrigger"
        anchors.fill: parent
        compact: true
        Accessible.name: chooser.accessibilityLabel
        opens: "list"
        onClicked: chooser.toggle()

        contentItem: Item {
            implicitWidth: label.implicitWidth
            implicitHeight: 24
            Row {
                id: label
                anchors.centerIn: parent
                spacing: 6
                // The button reads out the language itself.
                KitText {
                    decorative: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: chooser.flag
                    font.pixelSize: 20
                    color: Theme.ink
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.down"
                    size: 10
                    color: Theme.muted
                }
            }
        }

        KitToolTip {
            visible: trigger.hovered && !popup.visible
            text: L.t("Язык")
        }
    }

    T.Popup {
        id: popup
        objectName: "languageFlagsPopup"
        parent: trigger
        // Under the trigger, its arrow on the trigger's bottom edge; kept
        // inside the window.
        x: Math.round((trigger.width - width) / 2)
        y: trigger.height + arrow.height / 2 + 2
        width: 560
        padding: 16
        margins: 8
        focus: true
        // Pressing the trigger toggles; pressing anywhere else closes.
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        onClosed: chooser.dismiss()
        // The cells are made when the grid first opens: each language's own
        // name in its own script would otherwise have the Chinese, Japanese,
        // Korean and Thai fonts loaded (several megabytes resident) by every
        // page that shows the chooser closed.
        property bool cellsWanted: false
        onAboutToShow: cellsWanted = true

        background: Item {
            // The arrow towards the trigger's centre, half hidden under the
            // surface.
            Rectangle {
                id: arrow
                width: 14
                height: 14
                rotation: 45
                x: Math.round(trigger.width / 2 - popup.x - width / 2)
                y: -height / 2
                color: Theme.canvas
                border.width: 1
                border.color: Theme.line
            }
            // A popover stays legible over text: no page shows through.
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Theme.canvas
            }
            DarkGlassSurface {
                anchors.fill: parent
                radius: 14
            }
        }

        contentItem: Column {
            spacing: 12
            KitText {
                heading: true
                objectName: "languageFlagsTitle"
                text: L.t("Выберите язык")
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.ink
            }
            Grid {
                id: grid
                width: parent.width
                // The languages are the radio buttons of one group.
                Accessible.role: Accessible.Grouping
                Accessible.name: L.t("Выберите язык")
                columns: root.columns
                columnSpacing: root.columnSpacing
                rowSpacing: 6
                readonly property real cellWidth: Math.max(root.minimumColumnWidth,
                                                           (width - (columns - 1) * columnSpacing) / columns)
                Repeater {
                    model: popup.cellsWanted ? chooser.languages : []
                    delegate: ChoiceButton {
                        id: cell
                        required property var modelData
                        objectName: "language_" + modelData.code
                        width: grid.cellWidth
                        height: 38
                        leftPadding: 10
                        rightPadding: 10
                        Accessible.name: modelData.name
                        chosen: modelData.selected
                        onClicked: chooser.choose(modelData.code)

                        contentItem: Row {
                            spacing: 10
                            KitText {
                                id: cellFlag
                                decorative: true
                                anchors.verticalCenter: parent.verticalCenter
                                text: cell.modelData.flag
                                font.pixelSize: 19
                                color: Theme.ink
                            }
                            KitText {
                                decorative: true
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
                                color: Theme.ink
                            }
                        }
                        background: Rectangle {
                            radius: 9
                            color: cell.modelData.selected ? Theme.fade(Theme.blue, 0.18) : "transparent"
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
