// The sign-in gate's sheet and the revocation queue.
#include "store/WalletStore.h"

#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletRequest.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QPointer>

void WalletStore::setShowSignIn(bool show)
{
    // Unlike the other sheets, only a change notifies.
    if (showSignIn() == show)
        return;
    m_navigation->setOpen(WalletNavigation::Sheet::signIn, show);
}

QStringList WalletStore::pendingRevocations(bool interactive)
{
    const QString item = QStringLiteral("revocations");
    const std::optional<QString> stored = SecureStore::read(item, interactive);
    if (!stored)
        return {};
    QStringList tokens;
    bool whole = false;
    try {
        const QJsonValue value = Json::parse(stored->toUtf8());
        if (value.isArray()) {
            whole = true;
            for (const QJsonValue &token : value.toArray()) {
                if (token.isString())
                    tokens.append(token.toString());
                else
                    whole = false;
            }
        }
    } catch (const JsonDecodeError &) {
    }
    if (!whole) {
        // An unreadable queue must never keep a customer signed in: it is
        // set aside, and the tokens that still read stay queued.
        SecureStore::setAside(item, *stored, interactive);
        saveRevocations(tokens, interactive);
    }
    return tokens;
}
