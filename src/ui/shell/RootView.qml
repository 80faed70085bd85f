import QtQuick
import QtQuick.Layouts
import Wallet

// The window's content: the sidebar and the page of the store's section over
// the glyph background, and around them the tour, the release notes, the
// launch screen, the session confirmation, the corner notices and the
// sheets opened from the store's flags. Every rule is in RootViewModel.
Item {
    id: root
    objectName: "rootView"

    readonly property real topInset: 44
    readonly property alias model: vm
    readonly property alias tour: tour
    // The page area's scroll view, once the dashboard is made.
    readonly property Item page: dashboard.item ? dashboard.item.page : null
    // Everything but the launch screen is made after the first frame, so the
    // launch screen shows as early as possible, and after its entrance, so
    // that plays smoothly; it is ready long before the launch screen's
    // minimum time has passed.
    property bool firstFrameShown: false
    property bool dashboardWanted: false
    Timer {
        interval: 650
        running: root.firstFrameShown && !root.dashboardWanted
        onTriggered: root.dashboardWanted = true
    }
    Connections {
        target: root.Window.window
        enabled: !root.firstFrameShown
        function onFrameSwapped() { root.firstFrameShown = true }
    }
    // Without a window on screen there is no frame to wait for.
    Timer {
        interval: 1000
        running: !root.firstFrameShown
        onTriggered: root.firstFrameShown = true
    }
    // The page on show; the store notifies every write of its section, the
    // page changes only with the value.
    readonly property int shownSection: WalletStore.section
    // The sidebar and the page (with the fade over the background) are
    // drawn into textures that are redrawn only when something in them
    // changes, so that a frame of the glyph background costs the background
    // and two textured quads. What moves with every frame on its own (the
    // overview's swaying banner illustration) is drawn above the page's
    // texture (UncachedContent), or it would have the texture redrawn each
    // frame. Blending through the texture rounds a few channel steps apart
    // from direct drawing (gui_tst_fabricmeasure prints the cost both ways,
    // gui_tst_foregroundcache compares the pictures).
    property bool cacheForeground: true
    // The session confirmation has faded in over the whole window: what lies
    // under it (the columns, the tour, the release notes, the update plate)
    // is hidden, so neither the keyboard nor a screen reader finds any of it
    // (Accessible.ignored leaves an item's children in the tree).
    property bool confirmationCovers: false

    RootViewModel {
        id: vm
        tour: root.tour
        // The update sheet shows while the updater presents it.
        updatesPresented: updates.presented
    }
    UpdateViewModel { id: updates }
    WalletTour {
        id: tour
        onSectionRequested: section => WalletStore.section = section
    }
    WalletTourWiring {
        tour: root.tour
        ready: vm.tourReady
        userId: vm.userId
        section: WalletStore.section
        needsRunConfirmation: WalletStore.needsRunConfirmation
        hasModal: vm.hasModal
    }
    WalletFabricPointer { id: tracker }

    Loader {
        id: dashboard
        objectName: "dashboardLayer"
        anchors.fill: parent
        active: root.dashboardWanted
        sourceComponent: Item {
            readonly property alias page: page
            // Nothing of the account is drawn, nor left in the accessibility
            // tree, while the store starts or the run is not known to be
            // confirmed (under the launch screen, a slow status would leave
            // the account there), nor while the confirmation shows or fades.
            visible: vm.showDashboard && !root.confirmationCovers

            // The header controls every page heading shows beside its title
            // (the overview places its own in its top row); made with the
            // dashboard, after the launch screen's first frame.
            Component {
                id: headerControls
                WalletHeaderControls {}
            }
            Component.onCompleted: KitHooks.headerControls = headerControls

            // How the cached layers below are shown.
            Component {
                id: layerView
                LayerView {}
            }

            // --- the two columns ---------------------------------------------------
            Item {
                id: columns
                objectName: "columns"
                anchors.fill: parent
                enabled: vm.columnsEnabled
                // Out of reach of assistive technology while covered.
                Accessible.ignored: vm.showLaunchScreen || WalletStore.needsRunConfirmation || root.tour.running
                WalletAssembly.scope: true
                WalletAssembly.shown: vm.dashboardVisible

                RowLayout {
                    anchors.fill: parent
                    spacing: 0

                    Sidebar {
                        id: sidebar
                        Layout.preferredWidth: 264
                        Layout.fillHeight: true
                        z: 1
                        layer.enabled: root.cacheForeground
                        layer.effect: layerView
                        version: vm.version
                        build: vm.build
                        WalletAssembly.block: WalletAssembly.Sidebar
                        updatesChecking: updates.checking
                        updatesBusy: updates.busy
                        onCheckForUpdates: updates.checkNow()
                    }

                    Item {
                        id: pageArea
                        objectName: "pageArea"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true

                        // The canvas is the window's own colour (Palette.window,
                        // the same 8-bit colour as Theme.canvas), cleared before
                        // every frame: no fill of its own to draw.
                        WalletFabric {
                            objectName: "fabric"
                            anchors.fill: parent
                            tracking: tracker
                            allowsMotion: !WalletStore.isStarting
                            Accessible.ignored: true
                        }
                        HoverHandler {
                            onPointChanged: tracker.location = point.position
                            onHoveredChanged: if (!hovered) tracker.park()
                        }

                        // The fade over the background, top to bottom; the part
                        // beside the page's column is drawn here, the rest is in
                        // the page's layer.
                        Component {
                            id: fade
                            Rectangle {
                                gradient: Gradient {
                                    GradientStop { position: 0; color: Theme.fade(Theme.canvas, 0.06) }
                                    GradientStop { position: 1; color: Theme.fade(Theme.canvas, 0.33) }
                                }
                            }
                        }
                        Loader {
                            width: pageForeground.x
                            height: parent.height
                            sourceComponent: fade
                        }
                        Loader {
                            x: pageForeground.x + pageForeground.width
                            width: parent.width - x
                            height: parent.height
                            sourceComponent: fade
                        }

                        // Everything over the background, cached as one layer. The
                        // layer spans the page's column and the shadows around
                        // it, not the empty sides of a wide window: a smaller
                        // texture, and fewer pixels to blend every frame. The
                        // page itself fills the whole area (it scrolls under the
                        // pointer anywhere there).
                        Item {
                            id: pageForeground
                            objectName: "pageForeground"
                            readonly property real room: 80
                            x: Math.max(0, pageColumn.x - room)
                            width: Math.min(parent.width, pageColumn.x + pageColumn.width + room) - x
                            height: parent.height
                            layer.enabled: root.cacheForeground
                            layer.effect: layerView

                            Loader {
                                anchors.fill: parent
                                sourceComponent: fade
                            }

                            Flickable {
                                id: page
                                objectName: "page"
                                x: -pageForeground.x
                                width: pageArea.width
                                height: pageArea.height
                                contentWidth: width
                                contentHeight: pageColumn.height + root.topInset + 28
                                boundsBehavior: Flickable.StopAtBounds
                                onContentYChanged: FabricFrameRate.noteScroll()

                                Column {
                                    id: pageColumn
                                    width: Math.min(1160, page.width - 56)
                                    x: Math.round((page.width - width) / 2)
                                    y: root.topInset

                                    // One page at a time; a new section makes a new page
                                    // (and its entrance) and starts at the top.
                                    Repeater {
                                        model: [root.shownSection]
                                        delegate: Item {
                                            id: assembly
                                            required property int modelData
                                            property bool appeared: false
                                            objectName: "pageAssembly"
                                            width: pageColumn.width
                                            height: pageLoader.item ? pageLoader.item.implicitHeight : 0
                                            TourTarget.name: "page"
                                            WalletAssembly.scope: true
                                            WalletAssembly.shown: vm.dashboardVisible && appeared

                                            Timer {
                                                interval: 0
                                                running: true
                                                onTriggered: assembly.appeared = true
                                            }
                                            Component.onCompleted: page.contentY = 0

                                            // The section's page from the page table.
                                            Loader {
                                                id: pageLoader
                                                width: parent.width
                                                Component.onCompleted: setSource(vm.pageOf(assembly.modelData),
                                                                                 Object.assign({ width: pageLoader.width },
                                                                                               vm.pagePropertiesOf(assembly.modelData)))
                                                onLoaded: {
                                                    item.width = Qt.binding(() => pageLoader.width)
                                                    // A page that scrolls by itself is exactly the height on show.
                                                    if (item.scrollsItself === true)
                                                        item.implicitHeight = Qt.binding(() => page.height - root.topInset - 28)
                                                }
                                            }
                                            Connections {
                                                target: pageLoader.item
                                                ignoreUnknownSignals: true
                                                function onReplayTour() {
                                                    root.tour.begin(vm.userId, WalletStore.section)
                                                    root.tour.showStepSection()
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                        // Drawings that change with every frame (the banner's
                        // illustration) are drawn here, above the cached layer.
                        Item {
                            id: uncachedOverlay
                            objectName: "uncachedOverlay"
                            anchors.fill: parent
                        }
                        Binding {
                            target: KitHooks
                            property: "uncachedOverlay"
                            value: root.cacheForeground ? uncachedOverlay : null
                        }
                        WalletTourScroller { tour: root.tour; flickable: page }
                    }
                }
            }

            // Made while the tour runs, at the window's size.
            Loader {
                anchors.fill: parent
                z: 20
                active: tour.running
                sourceComponent: TourOverlay { tour: root.tour }
                onLoaded: item.forceActiveFocus()
            }

            // --- overlays ------------------------------------------------------------
            // The release notes, made for each showing.
            Loader {
                objectName: "releaseNotes"
                anchors.fill: parent
                z: 30
                active: vm.showReleaseNotes
                sourceComponent: WhatsNewView {
                    showAll: WalletStore.whatsNew === WalletStore.WhatsNewMode.All
                    onClose: WalletStore.whatsNew = WalletStore.WhatsNewMode.Closed
                }
            }

            // A release found in the background, over everything but the sheets.
            WalletUpdatePlate { z: 35 }
        }
    }

    // The launch screen: in without a transition, out with a fade (and a
    // slight shrink and rise unless motion is reduced); unloaded once gone.
    readonly property bool launchShown: vm.showLaunchScreen
    onLaunchShownChanged: if (launchShown) launch.needed = true
    Loader {
        id: launch
        objectName: "launchLayer"
        property bool needed: true
        anchors.fill: parent
        z: 40
        active: needed
        sourceComponent: LaunchScreen {
            phaseText: WalletStore.launchPhaseText
            opacity: root.launchShown ? 1 : 0
            scale: root.launchShown || Motion.reduceMotion ? 1 : 0.985
            transform: Translate {
                y: root.launchShown || Motion.reduceMotion ? 0 : -28
                Behavior on y { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
            }
            Behavior on opacity { NumberAnimation { duration: Motion.reduceMotion ? 180 : 350; easing.type: Easing.InOutQuad } }
            Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
            onOpacityChanged: if (opacity === 0 && !root.launchShown) launch.needed = false
        }
    }

    // Above the launch screen: the session confirmation, the corner notices
    // and the sheets.
    Loader {
        objectName: "upperLayer"
        anchors.fill: parent
        z: 50
        active: root.dashboardWanted
        sourceComponent: Item {
            Item {
                id: confirmation
                objectName: "sessionConfirmation"
                anchors.fill: parent
                z: 50
                visible: opacity > 0
                opacity: vm.showSessionConfirmation ? 1 : 0
                scale: vm.showSessionConfirmation || Motion.reduceMotion ? 1 : 1.02
                Behavior on opacity { NumberAnimation { duration: 250 } }
                Behavior on scale { enabled: !Motion.reduceMotion; NumberAnimation { duration: 250 } }
                // Faded in over the whole window: the dashboard under it hides.
                readonly property bool covers: vm.showSessionConfirmation && opacity === 1
                onCoversChanged: root.confirmationCovers = covers
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }
                // Made afresh each time it shows: a new confirmation starts over.
                Loader {
                    anchors.fill: parent
                    active: vm.showSessionConfirmation || confirmation.opacity > 0
                    sourceComponent: SessionConfirmationView {}
                }
            }

            WalletCornerNoticesView {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                z: 60
                visible: vm.showCornerNotices
            }

            // --- sheets --------------------------------------------------------------
            // One per row of the page table, made when first presented; the
            // navigation's stack says which show.
            Repeater {
                model: vm.sheetPages
                delegate: Loader {
                    id: sheetLoader
                    required property var modelData
                    readonly property string name: modelData.name
                    readonly property bool presented: vm.openSheets.indexOf(name) >= 0
                    property bool wanted: false
                    onPresentedChanged: if (presented) wanted = true
                    active: wanted
                    Component.onCompleted: {
                        if (presented)
                            wanted = true
                        setSource(modelData.page, modelData.properties)
                    }
                    onLoaded: {
                        item.presented = Qt.binding(() => sheetLoader.presented)
                        // A sheet may hold itself open too (the update while it installs).
                        item.closable = Qt.binding(() => vm.lockedSheets.indexOf(sheetLoader.name) < 0
                                                         && item.canClose !== false)
                    }
                    Connections {
                        target: sheetLoader.item
                        function onDismissed() { vm.closeSheet(sheetLoader.name) }
                    }
                }
            }
        }
    }
}
