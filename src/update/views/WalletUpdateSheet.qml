// The update sheet.
import QtQuick
import QtQuick.Layouts
import Wallet

// The update sheet: presented while the updater's `presented` is true; the
// phase as its title, the version found, what happens to the customer's data,
// the progress, why an install waits, "Позже" and the one action that fits
// the phase. Nothing closes it while the update installs but "Позже".
// Mount it once in the root view; it tells the updater whenever it has gone.
WalletSheet {
    id: sheet
    objectName: "updateSheet"

    readonly property UpdateViewModel model: UpdateViewModel { reportsDismissal: true }

    presented: model.presented
    // The root view's sheet host makes closable follow this.
    readonly property bool canClose: model.closable
    closable: canClose
    closesOnLock: model.closable
    onDismissed: model.dismiss()

    Item {
        width: 620
        height: column.implicitHeight + 64

        ColumnLayout {
            id: column
            x: 32
            y: 32
            width: parent.width - 64
            spacing: 24

            RowLayout {
                spacing: 14
                Layout.fillWidth: true
                // Clear of the sheet's close button.
                Layout.rightMargin: sheet.closable ? 20 : 0

                BrandIcon { size: 52; crestScale: 19 / 22 }
                ColumnLayout {
                    spacing: 4
                    WalletWordmark { size: 20; tracking: 0 }
                    KitText {
                        objectName: "updateBrandLine"
                        text: sheet.model.brandLine
                        font.pixelSize: 14
                        color: Theme.muted
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                Item { Layout.fillWidth: true }
                SymbolIcon { name: "arrow.triangle.2.circlepath.circle"; size: 34; color: Theme.blue }
            }

            KitText {
                heading: true
                objectName: "updateTitle"
                text: sheet.model.title
                font.pixelSize: 30
                font.weight: Font.DemiBold
                color: Theme.ink
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }

            KitText {
                objectName: "updateVersion"
                visible: sheet.model.showsVersionLine
                text: sheet.model.versionLine
                font.pixelSize: 18
                font.weight: Font.Medium
                color: Theme.blue
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }

            KitText {
                objectName: "updateExplanation"
                text: sheet.model.explanation
                font.pixelSize: 15
                lineHeight: 1.15
                color: Theme.muted
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }

            Item {
                objectName: "updateProgress"
                visible: sheet.model.showsProgress
                implicitHeight: 8
                Layout.fillWidth: true
                Accessible.role: Accessible.ProgressBar
                Accessible.name: sheet.model.title
                Accessible.description: sheet.model.progressText

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Theme.fade(Theme.ink, 0.12)
                }
                Rectangle {
                    objectName: "updateProgressFill"
                    // From the leading edge, also right to left.
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: parent.width * sheet.model.progress
                    radius: height / 2
                    color: Theme.blue
                }
            }

            KitSpinner {
                objectName: "updateSpinner"
                visible: sheet.model.showsSpinner
                running: visible
                size: 20
                color: Theme.blue
                Accessible.role: Accessible.Animation
                Accessible.name: sheet.model.title
            }

            KitText {
                objectName: "updateWarning"
                visible: sheet.model.showsWarning
                text: sheet.model.warning
                font.pixelSize: 15
                color: Theme.warning
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }

            RowLayout {
                spacing: 12
                Layout.fillWidth: true

                SecondaryButton {
                    objectName: "updateLater"
                    text: L.t("Позже")
                    onClicked: sheet.model.later()
                }
                Item { Layout.fillWidth: true }
                PrimaryButton {
                    objectName: "updateAction"
                    visible: sheet.model.hasAction && sheet.model.actionPrimary
                    enabled: sheet.model.actionEnabled
                    text: sheet.model.actionText
                    onClicked: sheet.model.act()
                }
                SecondaryButton {
                    objectName: "updateCancel"
                    visible: sheet.model.hasAction && !sheet.model.actionPrimary
                    text: sheet.model.actionText
                    onClicked: sheet.model.act()
                }
            }
        }
    }
}
