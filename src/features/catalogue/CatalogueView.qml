import QtQuick
import QtQuick.Layouts
import Wallet

// The catalogue page (playstation: false) and the PlayStation page (true).
// The page scrolls by itself: heading, rails, search and status are the
// header of one lazy grid, so only the cards on show (and their covers)
// exist. Give it the height it may take; its own rules live in
// CatalogueViewModel.
Item {
    id: page

    property alias playstation: vm.playstation
    // The root view gives it the height on show; the page scrolls by itself.
    readonly property bool scrollsItself: true
    readonly property alias model: vm
    readonly property alias grid: grid

    objectName: vm.pageId + "Page"
    TourTarget.name: vm.pageId
    implicitHeight: 600

    CatalogueViewModel {
        id: vm
        Component.onCompleted: appear()
    }

    // Every card has the same height: the name keeps room for three lines.
    FontMetrics {
        id: nameMetrics
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
    FontMetrics {
        id: detailMetrics
        font.pixelSize: 14
    }
    readonly property real cardHeight: Math.max(160, 20 + 128 + 15 + Math.ceil(nameMetrics.height * 3) + 15
                                                + Math.ceil(detailMetrics.height) + 15
                                                + Math.ceil(nameMetrics.height) + 22 + 20)

    GridView {
        id: grid
        objectName: "catalogueGrid"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 200
        keyNavigationEnabled: false
        // The keyboard's card; not the view's currentIndex, whose item would
        // take the focus away from the header. Its item, while made, carries
        // the focus ring.
        property int currentCard: -1
        property Item currentCardItem: null
        function noteCurrent(card) {
            if (card.current)
                currentCardItem = card
            else if (currentCardItem === card)
                currentCardItem = null
        }
        // The grid itself always fills from the left (a mirrored GridView
        // shifts its header); the cards mirror their own places.
        layoutDirection: LayoutMirroring.enabled ? Qt.RightToLeft : Qt.LeftToRight
        readonly property bool mirrored: LayoutMirroring.enabled
        // Columns of at least 230 pt, 16 pt apart, filling the width.
        readonly property int columns: Math.max(1, Math.floor((width + 16) / (230 + 16)))
        readonly property real cardWidth: (width - 16 * (columns - 1)) / columns
        cellWidth: Math.floor(width / columns)
        cellHeight: page.cardHeight + 16
        onContentYChanged: FabricFrameRate.noteScroll()

        model: vm.products

        header: CatalogueHeader {
            width: grid.width
            catalogue: vm
            cardsCurrent: grid.currentCard
            currentCardItem: grid.currentCardItem
            cardCount: grid.count
            onMoveCurrent: index => {
                grid.currentCard = index
                grid.positionViewAtIndex(index, GridView.Contain)
            }
            onOpenCurrent: vm.open(grid.currentCard)
            columns: grid.columns
        }

        delegate: Item {
            id: cell
            required property int index
            required property string name
            required property string help
            required property string detail
            required property string cover
            required property string coverName
            readonly property int column: index % grid.columns
            width: grid.cellWidth
            height: grid.cellHeight

            CatalogueProductCard {
                id: card
                // Placed by column, from the leading edge.
                readonly property real leading: cell.column * (grid.cardWidth + 16)
                x: (grid.mirrored ? grid.width - leading - grid.cardWidth : leading) - cell.x
                width: grid.cardWidth
                height: page.cardHeight
                name: cell.name
                help: cell.help
                detail: cell.detail
                coverPath: cell.cover
                coverName: cell.coverName
                playstation: vm.playstation
                enabled: !WalletStore.busy
                current: grid.headerItem && grid.headerItem.cardsFocused && grid.currentCard === cell.index
                onCurrentChanged: grid.noteCurrent(card)
                Component.onCompleted: grid.noteCurrent(card)
                onClicked: vm.open(cell.index)
            }
        }
    }
}
