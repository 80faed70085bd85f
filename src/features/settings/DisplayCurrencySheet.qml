import QtQuick
import Wallet

// The sheet that holds the display-currency choice. It closes on a choice,
// by the sheet's own means (close button, Esc, a click outside) and when the
// app locks; closing stores nothing.
WalletSheet {
    id: sheet
    required property DisplayCurrencyChoice choice

    objectName: "displayCurrencySheet"
    presented: choice.showing
    closable: true
    onDismissed: choice.close()

    DisplayCurrencyChoicePanel {
        choice: sheet.choice
    }
}
