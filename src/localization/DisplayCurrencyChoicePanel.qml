import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Wallet

// The choice of display currency: the brand heading, the title and note, and
// one row for automatic mode and each currency.
Column {
    id: panel
    required property DisplayCurrencyChoice choice

    readonly property real screenWidth: Screen.desktopAvailableWidth
    readonly property real screenHeight: Screen.desktopAvailableHeight

    width: choice.panelWidth(screenWidth)
    padding: 28
    spacing: 20

    Row {
        spacing: 12
        Rectangle {
            // The application mark: a blue-to-navy tile.
            anchors.verticalCenter: parent.verticalCenter
            width: 42
            height: 42
            radius: 11
            gradient: Gradient {
                GradientStop { position: 0; color: L10nColors.blue }
                GradientStop { position: 1; color: L10nColors.navy }
            }
            Text {
                anchors.centerIn: parent
                text: "V"
                font.family: "Manrope"
                font.weight: Font.ExtraBold
                font.pixelSize: 42 * 19 / 22 * 0.6
                color: "white"
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                text: "VELMORRANT"
                LayoutMirroring.enabled: false
                font.family: "Manrope"
                font.weight: Font.Bold
                font.pixelSize: 20
                color: L10nColors.ink
                Accessible.name: "VELMORRANT"
            }
            Text {
                text: "Dodazu"
                font.pixelSize: 16
                color: L10nColors.muted
            }
        }
    }

    Text {
        width: panel.width - panel.leftPadding - panel.rightPadding
        text: L.t("Валюта отображения")
        font.pixelSize: 30
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        color: L10nColors.ink
    }

    Text {
        width: panel.width - panel.leftPadding - panel.rightPadding
        text: L.t("Приблизительно по курсу ЦБ. Учёт и оплата — в RUB.")
        font.pixelSize: 15
        wrapMode: Text.Wrap
        color: L10nColors.muted
    }

    ScrollView {
        width: panel.width - panel.leftPadding - panel.rightPadding
        height: panel.choice.listHeight(panel.screenHeight)
        ScrollBar.vertical.policy: ScrollBar.AsNeeded
        contentWidth: availableWidth

        Column {
            x: 1
            y: 1
            width: parent.width - 2
            spacing: 8
            Repeater {
                model: panel.choice.rows
                delegate: Button {
                    id: row
                    required property var modelData
                    objectName: "currencyRow_" + modelData.id
                    width: parent.width
                    leftPadding: 20
                    rightPadding: 20
                    opacity: pressed ? 0.68 : (enabled ? 1 : 0.4)
                    Accessible.name: modelData.label
                    Accessible.selectable: true
                    Accessible.selected: modelData.selected
                    onClicked: panel.choice.choose(modelData.id)

                    contentItem: Item {
                        implicitHeight: label.implicitHeight
                        Text {
                            id: label
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.label
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: L10nColors.ink
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.selected
                            text: L10nColors.checkmark
                            font.family: L10nColors.symbolFont
                            font.pixelSize: 20
                            color: L10nColors.blue
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 46
                        radius: height / 2
                        color: row.modelData.selected ? L10nColors.navy : L10nColors.surface
                        border.width: 1
                        border.color: row.modelData.selected ? L10nColors.alpha(L10nColors.blue, 0.65) : L10nColors.line
                    }
                }
            }
        }
    }
}
