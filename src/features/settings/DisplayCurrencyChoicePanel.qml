import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Window
import Wallet

// The choice of display currency: the brand heading, the title and note, and
// one row for automatic mode and each currency.
Column {
    id: panel
    required property DisplayCurrencyChoice choice

    readonly property real screenWidth: Screen.desktopAvailableWidth
    readonly property real screenHeight: Screen.desktopAvailableHeight
    readonly property real innerWidth: width - leftPadding - rightPadding

    width: choice.panelWidth(screenWidth)
    padding: 28
    spacing: 20

    Row {
        spacing: 12
        BrandIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 42
            crestScale: 19 / 22
        }
        // Layouts keep both lines to the leading edge in either direction.
        ColumnLayout {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            WalletWordmark {
                Layout.alignment: Qt.AlignLeft
                size: 20
                tracking: 0
            }
            KitText {
                Layout.alignment: Qt.AlignLeft
                text: "Dodazu"
                font.pixelSize: 16
                color: Theme.muted
            }
        }
        // Keeps the heading clear of the sheet's close button.
        Item { width: 40; height: 1 }
    }

    KitText {
        heading: true
        width: panel.innerWidth
        text: L.t("Валюта отображения")
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 30
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        color: Theme.ink
    }

    KitText {
        width: panel.innerWidth
        text: L.t("Приблизительно по курсу ЦБ. Учёт и оплата — в RUB.")
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 15
        wrapMode: Text.Wrap
        color: Theme.muted
    }

    Flickable {
        id: list
        objectName: "displayCurrencyList"
        width: panel.innerWidth
        height: panel.choice.listHeight(panel.screenHeight)
        contentWidth: width
        contentHeight: rows.height + 2
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true
        // The currencies are the radio buttons of one group.
        Accessible.role: Accessible.Grouping
        Accessible.name: L.t("Валюта отображения")

        T.ScrollIndicator.vertical: T.ScrollIndicator {
            id: indicator
            padding: 2
            contentItem: Rectangle {
                implicitWidth: 4
                implicitHeight: 4
                radius: 2
                color: Theme.fade(Theme.ink, 0.35)
                opacity: indicator.active && list.interactive ? 1 : 0
                Behavior on opacity {
                    enabled: !Motion.reduceMotion
                    NumberAnimation { duration: 200 }
                }
            }
        }

        Column {
            id: rows
            x: 1
            y: 1
            width: list.width - 2
            spacing: 8
            Repeater {
                model: panel.choice.rows
                delegate: ChoiceButton {
                    id: row
                    required property var modelData
                    objectName: "currencyRow_" + modelData.id
                    width: rows.width
                    implicitHeight: Math.max(46, implicitContentHeight)
                    leftPadding: 20
                    rightPadding: 20
                    Accessible.name: modelData.label
                    chosen: modelData.selected
                    onClicked: panel.choice.choose(modelData.id)

                    contentItem: Item {
                        implicitHeight: label.implicitHeight
                        KitText {
                            id: label
                            decorative: true
                            anchors.left: parent.left
                            anchors.right: check.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.label
                            // The leading edge, whatever the script of the label.
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: Theme.ink
                        }
                        SymbolIcon {
                            id: check
                            objectName: "currencyCheck"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.selected
                            name: "checkmark"
                            size: 17
                            color: Theme.blue
                        }
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: row.modelData.selected ? Theme.navy : Theme.surface
                        border.width: 1
                        border.color: row.modelData.selected ? Theme.fade(Theme.blue, 0.65) : Theme.line
                    }
                }
            }
        }
    }
}
