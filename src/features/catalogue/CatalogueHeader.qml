import QtQuick
import QtQuick.Layouts
import Wallet

// Everything of the catalogue page above its cards: the heading, then the
// sign-in prompt, or the family and brand rails, the search card, the
// loading card and the failure text. Its last stop in the keyboard's tab
// order is the cards: the arrow keys move between them, Return or Space
// chooses one.
ColumnLayout {
    id: header

    required property CatalogueViewModel catalogue
    property int columns: 1
    property int cardCount: 0
    property int cardsCurrent: -1
    // The current card's item while it is made: the focus ring goes round it.
    property Item currentCardItem: null
    readonly property bool cardsFocused: cards.activeFocus
    signal moveCurrent(int index)
    signal openCurrent()

    spacing: 20

    PageHeading {
        title: L.t(header.catalogue.title)
        subtitle: header.catalogue.subtitle === "" ? "" : L.t(header.catalogue.subtitle)
    }

    // Signed out a plain row of the tabs, also on the PlayStation page.
    CatalogueFamilyRail {
        visible: !header.catalogue.signedIn || !header.catalogue.playstation
        catalogue: header.catalogue
        plain: !header.catalogue.signedIn
    }

    // --- signed out ------------------------------------------------------
    KitText {
        objectName: "catalogueSignInPrompt"
        visible: !header.catalogue.signedIn
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: L.t("Войдите в Dodazu, чтобы открыть каталог и оформить заказ.")
        wrapMode: Text.Wrap
        font.pixelSize: 16
        color: Theme.muted
    }
    PrimaryButton {
        objectName: "catalogueSignIn"
        visible: !header.catalogue.signedIn
        text: L.t("Войти в Dodazu")
        onClicked: header.catalogue.signIn()
    }

    // --- signed in -------------------------------------------------------
    CatalogueBrandRail {
        visible: header.catalogue.signedIn && header.catalogue.showBrandRail
        catalogue: header.catalogue
    }
    CatalogueSearchCard {
        visible: header.catalogue.signedIn
        catalogue: header.catalogue
    }
    GlassCard {
        objectName: "catalogueLoading"
        visible: header.catalogue.signedIn && header.catalogue.loading
        padding: 24
        Accessible.role: Accessible.StaticText
        Accessible.name: L.t("Загружаем каталог…")
        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 48
            spacing: 14
            Item { Layout.fillWidth: true }
            KitSpinner {
                running: header.catalogue.loading
                color: Theme.blue
                size: 20
            }
            KitText {
                text: L.t("Загружаем каталог…")
                font.pixelSize: 16
                color: Theme.muted
                decorative: true
            }
            Item { Layout.fillWidth: true }
        }
    }
    KitText {
        objectName: "catalogueFailure"
        visible: header.catalogue.signedIn && text !== ""
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        text: header.catalogue.failure
        wrapMode: Text.Wrap
        font.pixelSize: 16
        color: Theme.systemOrange
    }

    // The keyboard's way into the grid below.
    Item {
        id: cards
        objectName: "catalogueCards"
        Layout.fillWidth: true
        Layout.preferredHeight: 0
        activeFocusOnTab: header.catalogue.signedIn && header.cardCount > 0
        KeyboardFocus.frame: header.currentCardItem
        KeyboardFocus.radius: 24
        Accessible.role: Accessible.List
        Accessible.name: L.t(header.catalogue.title)
        onActiveFocusChanged: if (activeFocus && header.cardsCurrent < 0 && header.cardCount > 0) header.moveCurrent(0)
        Keys.onPressed: event => {
            const step = {
                [Qt.Key_Left]: LayoutMirroring.enabled ? 1 : -1,
                [Qt.Key_Right]: LayoutMirroring.enabled ? -1 : 1,
                [Qt.Key_Up]: -header.columns,
                [Qt.Key_Down]: header.columns,
            }[event.key]
            if (step !== undefined) {
                const next = header.cardsCurrent + step
                if (next >= 0 && next < header.cardCount)
                    header.moveCurrent(next)
                event.accepted = true
            } else if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
                header.moveCurrent(event.key === Qt.Key_Home ? 0 : header.cardCount - 1)
                event.accepted = true
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                if (header.cardsCurrent >= 0 && !WalletStore.busy)
                    header.openCurrent()
                event.accepted = true
            }
        }
    }
}
