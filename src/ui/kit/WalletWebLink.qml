import QtQuick
import Wallet

// "Веб-версия": a compact secondary button that opens the service host's web
// version in the browser.
SecondaryButton {
    id: control
    objectName: "webVersionLink"

    compact: true
    text: L.t("Веб-версия")
    symbol: "globe"
    Accessible.role: Accessible.Link
    Accessible.name: SiteLinks.webVersionAccessibleName(WalletLocalization.language)
    onClicked: SiteLinks.openWebVersion()

    KitToolTip {
        visible: control.hovered
        text: SiteLinks.webVersionHost
    }
}
