/*
 * Gives each launch phase its place in the list, its identifier and its customer text.
 */
#include "store/WalletLaunchPhase.h"

#include "localization/L.h"

namespace WalletLaunchPhase {

const QList<Phase> &allCases()
{
    static const QList<Phase> cases{Phase::Preparing, Phase::Connecting, Phase::Syncing};
    return cases;
}

QString rawValue(Phase phase)
{
    switch (phase) {
    case Phase::Preparing:
        return QStringLiteral("preparing");
    case Phase::Connecting:
        return QStringLiteral("connecting");
    case Phase::Syncing:
        return QStringLiteral("syncing");
    }
    // Reached only by a value that no case names; the result is a null QString.
    return {};
}

QString text(Phase phase)
{
    switch (phase) {
    case Phase::Preparing:
        return Lraw("Готовим ваш Dodazu…");
    case Phase::Connecting:
        return Lraw("Подключаем кошелёк…");
    case Phase::Syncing:
        // Lraw leaves the text untranslated, so whoever draws it has to translate it.
        return Lraw("Обновляем данные…");
    }
    return {};
}

} // namespace WalletLaunchPhase
