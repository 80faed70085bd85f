import QtQuick
import QtQuick.Layouts
import Wallet

// A stand-in for the root view and its pages until the real shell exists:
// the sidebar, a scrolling page area over the glyph background, one simple
// page per section carrying the tour's anchors, the tour's wiring, scroll
// job and overlay. Store state is plain properties the test sets.
Window {
    id: root
    width: 1280
    height: 860
    visible: true
    color: canvas
    title: "stand-in dashboard"
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    readonly property color canvas: Theme.canvas
    readonly property color ink: Theme.ink
    readonly property color muted: Theme.muted
    readonly property color blue: Theme.blue
    readonly property color line: Theme.line

    // Store stand-ins.
    property int section: Sections.home
    property string userId: ""
    property bool busy: false
    property bool hasModal: false
    property bool needsRunConfirmation: false
    property bool dashboardInteractive: false
    readonly property bool tourReady: dashboardInteractive && !needsRunConfirmation && !busy && !hasModal

    property alias tour: guidedTour
    property alias fabric: fabric
    property alias page: page
    property alias tracker: tracker

    WalletTour {
        id: guidedTour
        onSectionRequested: section => root.section = section
    }
    WalletTourWiring {
        tour: guidedTour
        ready: root.tourReady
        userId: root.userId
        section: root.section
        needsRunConfirmation: root.needsRunConfirmation
        hasModal: root.hasModal
    }
    WalletFabricPointer { id: tracker }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        enabled: !guidedTour.running

        Rectangle {
            Layout.preferredWidth: 264
            Layout.fillHeight: true
            color: Theme.fade(Theme.canvas, 0.96)
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: root.line
            }
            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 44
                spacing: 0
                WalletWordmark {
                    Layout.leftMargin: 18
                    Layout.bottomMargin: 24
                    size: 20
                }
                Column {
                    objectName: "navigation"
                    TourTarget.name: "navigation"
                    Layout.leftMargin: 13
                    Layout.rightMargin: 13
                    Layout.fillWidth: true
                    spacing: 5
                    Repeater {
                        model: Sections.navigation
                        NavItem { required property int modelData; section: modelData }
                    }
                }
                Item { Layout.fillHeight: true }
                NavItem {
                    section: Sections.settings
                    Layout.leftMargin: 13
                    Layout.rightMargin: 13
                    Layout.bottomMargin: 24
                    Layout.fillWidth: true
                }
            }
        }

        Item {
            id: pageArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Rectangle { anchors.fill: parent; color: root.canvas }
            WalletFabric {
                id: fabric
                objectName: "fabric"
                anchors.fill: parent
                tracking: tracker
                allowsMotion: true
                Accessible.ignored: true
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.fade(Theme.canvas, 0.06) }
                    GradientStop { position: 1; color: Theme.fade(Theme.canvas, 0.33) }
                }
            }
            HoverHandler {
                onPointChanged: tracker.location = point.position
                onHoveredChanged: if (!hovered) tracker.park()
            }

            Flickable {
                id: page
                objectName: "page"
                anchors.fill: parent
                contentWidth: width
                contentHeight: column.implicitHeight + 44 + 28
                boundsBehavior: Flickable.StopAtBounds
                onContentYChanged: FabricFrameRate.noteScroll()

                ColumnLayout {
                    id: column
                    TourTarget.name: "page"
                    x: 28
                    y: 44
                    width: Math.min(1160, page.width - 56)
                    spacing: 24

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            text: Sections.title(root.section)
                            color: root.ink
                            font.pixelSize: 30
                            font.weight: Font.Bold
                        }
                        Item { Layout.fillWidth: true }
                        Chip { text: "RU" }
                        Chip { text: "Feedback"; TourTarget.name: "feedback" }
                    }

                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: {
                            switch (root.section) {
                            case Sections.home: return homePage
                            case Sections.steam: return steamPage
                            case Sections.playstation: return cataloguePage
                            case Sections.catalogue: return cataloguePage
                            case Sections.accounts: return accountsPage
                            case Sections.history: return historyPage
                            case Sections.plans: return plansPage
                            case Sections.notifications: return notificationsPage
                            default: return profilePage
                            }
                        }
                    }
                }
            }
            WalletTourScroller { tour: guidedTour; flickable: page }
        }
    }

    TourOverlay {
        anchors.fill: parent
        tour: guidedTour
        z: 100
    }

    component NavItem: Rectangle {
        id: nav
        property int section
        width: parent ? parent.width : 200
        implicitWidth: 238
        height: 46
        radius: 13
        color: root.section === section ? Theme.fade(Theme.navy, 0.25) : "transparent"
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: 14
            text: Sections.title(nav.section)
            color: root.section === nav.section ? root.blue : root.muted
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        MouseArea { anchors.fill: parent; onClicked: root.section = nav.section }
    }

    component Chip: Rectangle {
        property alias text: label.text
        implicitWidth: label.implicitWidth + 28
        implicitHeight: 36
        radius: 18
        color: Theme.glass
        border.color: root.line
        Text { id: label; anchors.centerIn: parent; color: root.ink; font.pixelSize: 15 }
    }

    component Card: Rectangle {
        property alias title: heading.text
        default property alias content: body.data
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + heading.implicitHeight + 64
        radius: 24
        color: Theme.fade(Theme.surface, 0.92)
        border.color: root.line
        Text {
            id: heading
            x: 24
            y: 24
            color: root.ink
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        ColumnLayout {
            id: body
            x: 24
            y: heading.y + heading.implicitHeight + 16
            width: parent.width - 48
            spacing: 12
        }
    }

    component Filler: Card {
        title: "Details"
        Repeater {
            model: 4
            Rectangle { Layout.fillWidth: true; height: 44; radius: 12; color: Qt.rgba(1, 1, 1, 0.04) }
        }
    }

    Component {
        id: homePage
        ColumnLayout {
            spacing: 24
            Rectangle { Layout.fillWidth: true; height: 130; radius: 24; color: Qt.rgba(0.10, 0.32, 0.88, 0.25) }
            RowLayout {
                spacing: 24
                Card {
                    objectName: "balance"
                    TourTarget.name: "balance"
                    title: "Balance 12 500 ₽"
                    RowLayout {
                        TourTarget.name: "funds"
                        spacing: 12
                        Chip { text: "Top up" }
                        Chip { text: "Return" }
                    }
                }
                Card { title: "Quick top-up"; Rectangle { Layout.fillWidth: true; height: 44; radius: 12; color: Qt.rgba(1, 1, 1, 0.04) } }
            }
            Filler {}
            Filler {}
        }
    }
    Component {
        id: steamPage
        ColumnLayout {
            spacing: 24
            Card { TourTarget.name: "steam"; title: "Steam top-up"; Chip { text: "Login" } Chip { text: "Amount" } }
            Filler {}
        }
    }
    Component {
        id: cataloguePage
        ColumnLayout {
            spacing: 24
            TourTarget.name: root.section === Sections.playstation ? "playstation" : "catalogue"
            Card { title: root.section === Sections.playstation ? "PlayStation Store cards" : "Games and apps"; Chip { text: "Search" } }
            Filler {}
        }
    }
    Component {
        id: accountsPage
        ColumnLayout {
            spacing: 24
            RowLayout {
                Text { text: "Saved logins"; color: root.ink; font.pixelSize: 22 }
                Item { Layout.fillWidth: true }
                Chip { TourTarget.name: "accounts"; text: "Add Steam" }
            }
            Filler {}
        }
    }
    Component {
        id: historyPage
        ColumnLayout {
            spacing: 24
            RowLayout { TourTarget.name: "history"; spacing: 12; Chip { text: "All" } Chip { text: "Steam" } Chip { text: "Search…" } }
            Filler {}
            Filler {}
        }
    }
    Component {
        id: notificationsPage
        ColumnLayout {
            spacing: 24
            Card { TourTarget.name: "notifications"; title: "Notifications"; Chip { text: "Return completed" } }
        }
    }
    Component {
        id: plansPage
        RowLayout {
            spacing: 24
            Card { title: "Standard"; Chip { text: "0 ₽" } }
            Card { TourTarget.name: "plans"; title: "Lite"; Chip { text: "199 ₽" } }
            Card { title: "Ultra"; Chip { text: "499 ₽" } }
        }
    }
    Component {
        id: profilePage
        ColumnLayout {
            spacing: 24
            Card { TourTarget.name: "contacts"; title: "Contacts"; Chip { text: "Confirm e-mail" } }
            Filler {}
            Filler {}
            Filler {}
            Chip {
                objectName: "tourReplay"
                TourTarget.name: "tour-replay"
                text: "Show the Dodazu tour"
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        guidedTour.begin(root.userId, root.section)
                        root.section = Sections.home
                    }
                }
            }
        }
    }
}
