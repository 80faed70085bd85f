#pragma once

#include <QString>
#include <QUuid>
#include <functional>

// A pending yes-or-no question, held in WalletStore::confirmation and shown as
// a card by the notice layer. Its texts are kept untranslated (Lraw) and are
// translated where they are drawn. The action is run only by
// WalletStore::confirmNotice, once; it must not suspend.
struct WalletConfirmation
{
    QUuid id;
    QString title;
    QString message;
    QString actionTitle;
    bool destructive = false;
    std::function<void()> action;

    // A question with a fresh id.
    static WalletConfirmation make(const QString &title, const QString &message, const QString &actionTitle,
                                   bool destructive, std::function<void()> action);
};
