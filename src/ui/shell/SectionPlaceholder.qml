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

    objectName: "placeholder-" + Sections.rawValue(section)
    spacing: 28

    PageHeading {
        title: {
            WalletLocalization.language
            return Sections.title(page.section)
        }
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
}
