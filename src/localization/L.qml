pragma Singleton
import QtQuick
import Wallet

// Text lookup for QML, the counterpart of L() in C++:
//     text: L.t("Выберите язык")
//     text: L.t("Осталось {0} из {1}", used, limit)
// Reading the language makes every binding that calls it follow a change of
// language.
QtObject {
    function t(key, ...args) {
        const language = WalletLocalization.language
        return WalletLocalization.text(key, args)
    }
}
