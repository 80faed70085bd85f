import QtQuick
import QtQuick.Layouts
import Wallet

// The leading column of the window: the brand, the eight pages, the plans
// link, the profile item, the main site tile, the update check and the
// version line, on a near-opaque canvas with a hairline towards the page.
Item {
    id: sidebar
    objectName: "sidebar"

    readonly property real topInset: 44
    // Set by the root view until the updater exists.
    property bool updatesChecking: false
    property bool updatesBusy: false
    property string version: "—"
    property string build: "—"
    signal checkForUpdates()

    implicitWidth: 264

    // On a short screen the column draws its gaps closer, so that it stays
    // whole down to the version line (at 1366×768 too) instead of scrolling.
    // fullHeight is the column's height with the full gaps, measured while
    // they are in use and kept while they are not.
    property bool compact: false
    property real fullHeight: 0
    readonly property real itemPadding: compact ? 8 : 13
    function fit() {
        if (!compact)
            fullHeight = column.implicitHeight
        compact = height > 0 && height < fullHeight
    }
    onHeightChanged: fit()

    Rectangle {
        anchors.fill: parent
        color: Theme.fade(Theme.canvas, 0.96)
    }
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.fade(Theme.line, 0.6)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.rightMargin: 1
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            onImplicitHeightChanged: sidebar.fit()
            width: scroller.width
            height: Math.max(implicitHeight, scroller.height)
            spacing: 0

            // Brand.
            RowLayout {
                spacing: 10
                Layout.topMargin: sidebar.compact ? 20 : sidebar.topInset
                Layout.bottomMargin: sidebar.compact ? 14 : 24
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                BrandIcon { size: 56; crestScale: 19 / 22 }
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    WalletWordmark {
                        size: 20
                        tracking: 0.3
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 18
                        Layout.fillWidth: true
                    }
                    KitText {
                        text: "Dodazu"
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        color: Theme.muted
                    }
                }
            }

            // The navigation list: page tabs, the one on show checked.
            ColumnLayout {
                objectName: "navigation"
                TourTarget.name: "navigation"
                Accessible.role: Accessible.PageTabList
                Accessible.name: L.t("Разделы")
                spacing: sidebar.compact ? 3 : 5
                Layout.fillWidth: true
                Layout.leftMargin: 13
                Layout.rightMargin: 13
                Repeater {
                    model: Sections.navigation
                    SidebarItem {
                        required property int modelData
                        section: modelData
                        topPadding: sidebar.itemPadding
                        bottomPadding: sidebar.itemPadding
                    }
                }
            }

            Item { Layout.fillHeight: true; Layout.minimumHeight: sidebar.compact ? 8 : 16 }

            // The plans link.
            WalletPlainButton {
                id: plansLink
                objectName: "plansLink"
                text: L.t("Тарифы Lite и Ultra")
                symbol: "sparkles"
                color: Theme.blue
                font.pixelSize: 15
                font.weight: Font.DemiBold
                padding: 17
                topPadding: sidebar.compact ? 12 : 17
                bottomPadding: sidebar.compact ? 12 : 17
                Layout.fillWidth: true
                Layout.leftMargin: 17
                Layout.rightMargin: 17
                Layout.bottomMargin: sidebar.compact ? 12 : 20
                contentItem: RowLayout {
                    spacing: 8
                    SymbolIcon { name: "sparkles"; size: 15; color: Theme.blue }
                    KitText {
                        decorative: true
                        text: plansLink.text
                        font: plansLink.font
                        color: Theme.blue
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                }
                background: DarkGlassSurface { radius: 18 }
                onClicked: WalletStore.section = Sections.plans
            }

            SidebarItem {
                section: Sections.settings
                topPadding: sidebar.itemPadding
                bottomPadding: sidebar.itemPadding
                Layout.leftMargin: 13
                Layout.rightMargin: 13
            }

            MainSiteLink {
                Layout.leftMargin: 13
                Layout.rightMargin: 13
                Layout.topMargin: sidebar.compact ? 6 : 10
            }

            SecondaryButton {
                id: updateButton
                objectName: "updateCheck"
                compact: true
                enabled: !sidebar.updatesBusy
                text: sidebar.updatesChecking ? L.t("Проверяем обновления…") : L.t("Проверить обновления")
                font.pixelSize: 14
                font.weight: Font.DemiBold
                Layout.fillWidth: true
                Layout.leftMargin: 17
                Layout.rightMargin: 17
                Layout.topMargin: sidebar.compact ? 8 : 12
                contentItem: RowLayout {
                    spacing: 8
                    SymbolIcon { name: "arrow.down.circle"; size: 14; color: Theme.ink }
                    KitText {
                        decorative: true
                        text: updateButton.text
                        font: updateButton.font
                        color: Theme.ink
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                }
                onClicked: sidebar.checkForUpdates()
            }

            KitText {
                objectName: "versionLine"
                text: L.t("Версия {0}", sidebar.version) + " (" + sidebar.build + ")"
                font.pixelSize: 14
                color: Theme.muted
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.topMargin: sidebar.compact ? 6 : 8
                Layout.bottomMargin: sidebar.compact ? 10 : 16
            }
        }
    }
}
