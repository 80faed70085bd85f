import QtQuick
import QtQuick.Layouts
import Wallet

// Confirm this launch again (after "reauth_required" or before switching
// off the PIN or deleting the account): a code to a confirmed contact, or
// the web sign-in once more. The refused action is not repeated.
WalletSheet {
    id: sheet
    // It confirms the run: it shows over the session confirmation.
    confirmsRun: true

    FullConfirmationModel { id: model }

    ColumnLayout {
        objectName: "sheet-reauth"
        width: 560
        spacing: 18

        SheetHeading {
            title: L.t("Подтвердить вход заново")
            subtitle: L.t("Можно также повторить вход прежним провайдером. Выберите тот же аккаунт, чтобы остаться в своём Dodazu.")
            Layout.fillWidth: true
            Layout.margins: 32
            Layout.bottomMargin: 0
            Layout.rightMargin: 56
        }
        VerificationView {
            visible: model.showCode
            reauthenticating: true
            showTitle: false
            Layout.leftMargin: 32
            Layout.rightMargin: 32
        }
        SecondaryButton {
            objectName: "repeatSignIn"
            text: L.t("Повторить вход через Google или Яндекс")
            enabled: !model.busy
            Layout.fillWidth: true
            Layout.margins: 32
            Layout.topMargin: 0
            onClicked: model.repeatSignIn()
        }
    }
}
