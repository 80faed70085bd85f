import QtQuick
import QtQuick.Layouts
import Wallet

// The page of a section whose own page is not in this version yet: the page
// heading and a card saying that the section opens soon. It carries the
// section's tour anchor, so the guided tour still has a place to point at.
ColumnLayout {
    id: page

    required property int section
    readonly property string tourTarget: {
        switch (section) {
        case Sections.steam: return "steam"
        case Sections.playstation: return "playstation"
        case Sections.catalogue: return "catalogue"
        case Sections.accounts: return "accounts"
        case Sections.history: return "history"
        case Sections.plans: return "plans"
        case Sections.notifications: return "notifications"
        case Sections.settings: return "contacts"
        default: return ""
        }
    }

    // The profile page's "show the tour again" button was pressed.
    signal replayTour()

    objectName: "placeholder-" + Sections.rawValue(section)
    spacing: 28

    PageHeading {
        title: L.t(Sections.rawValue(page.section))
        WalletAssembly.block: WalletAssembly.Introduction
    }

    GlassCard {
        TourTarget.name: page.tourTarget
        padding: 32
        WalletAssembly.block: WalletAssembly.Balance
        EmptyState {
            symbol: Sections.symbol(page.section)
            title: L.t("Раздел скоро откроется")
            subtitle: L.t("Мы готовим эту страницу. Она появится в одном из ближайших обновлений Dodazu.")
        }
    }

    // The profile keeps the way back into the guided tour.
    SecondaryButton {
        objectName: "tourReplay"
        visible: page.section === Sections.settings
        TourTarget.name: visible ? "tour-replay" : ""
        text: L.t("Показать знакомство с Dodazu")
        symbol: "sparkles"
        WalletAssembly.block: WalletAssembly.Steam
        onClicked: page.replayTour()
    }
}
