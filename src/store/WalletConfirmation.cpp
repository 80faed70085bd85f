/*
 * Assembles a yes-or-no question and runs its "no" callback.
 */
#include "store/WalletConfirmation.h"

WalletConfirmation WalletConfirmation::make(const QString &title, const QString &message, const QString &actionTitle,
                                            bool destructive, std::function<void()> action)
{
    // declined stays empty here; a caller that needs to hear the "no" sets it on the returned
    // value.
    WalletConfirmation confirmation;
    confirmation.id = QUuid::createUuid();
    confirmation.title = title;
    confirmation.message = message;
    confirmation.actionTitle = actionTitle;
    confirmation.destructive = destructive;
    confirmation.action = std::move(action);
    return confirmation;
}

void WalletConfirmation::decline() const
{
    // Calling an empty std::function throws. Nothing is cleared afterwards, so running it once is
    // up to the caller.
    if (declined)
        declined();
}
