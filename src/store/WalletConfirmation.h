#pragma once

#include <QString>
#include <QUuid>
#include <functional>

// A pending yes-or-no question, held in WalletStore::confirmation and shown as
// a card by the notice layer. Its texts are kept untranslated (Lraw) and are
// translated where they are drawn. The action is run only by
// WalletStore::confirmNotice, once; it must not suspend.
//
// declined is the question's "no": it runs once when the question goes
// without its action (dismissed, replaced by another, dropped by a lock or a
// change of account) or cannot be asked at all (the session waits for
// confirmation), so that code waiting for the answer goes on. It runs after
// the question has left the store and must not suspend either.
struct WalletConfirmation
{
    QUuid id;
    QString title;
    QString message;
    QString actionTitle;
    bool destructive = false;
    std::function<void()> action;
    std::function<void()> declined;

    // A question with a fresh id.
    static WalletConfirmation make(const QString &title, const QString &message, const QString &actionTitle,
                                   bool destructive, std::function<void()> action);
    // Runs declined, when there is one.
    void decline() const;
};
