// The store's transient notices: the blocking error, the pending question,
// the short success toast and the corner cards. The notice layer of the kit
// draws them; only the store changes them.
#include "store/WalletStore.h"

void WalletStore::announceBlocking(bool wasBlocking)
{
    if (wasBlocking != noticeBlocking())
        Q_EMIT noticeBlockingChanged();
}

void WalletStore::setError(const QString &text)
{
    const bool wasBlocking = noticeBlocking();
    m_error = text.isEmpty() ? QString() : text;
    Q_EMIT errorChanged();
    announceBlocking(wasBlocking);
}

void WalletStore::setToast(const QString &text)
{
    m_toast = text.isEmpty() ? QString() : text;
    Q_EMIT toastChanged();
}

void WalletStore::setConfirmation(std::optional<WalletConfirmation> confirmation)
{
    const bool wasBlocking = noticeBlocking();
    m_confirmation = std::move(confirmation);
    Q_EMIT confirmationChanged();
    announceBlocking(wasBlocking);
}

void WalletStore::confirmNotice(const QUuid &id)
{
    if (!m_error.isEmpty() || !m_confirmation || m_confirmation->id != id)
        return;
    // Cleared first: the action may put up a new question of its own.
    const std::function<void()> action = m_confirmation->action;
    setConfirmation(std::nullopt);
    if (action)
        action();
}

void WalletStore::cancelConfirmation(const QUuid &id)
{
    if (m_confirmation && m_confirmation->id == id)
        setConfirmation(std::nullopt);
}

void WalletStore::setCornerNotices(const QList<WalletCornerNotice> &notices)
{
    m_cornerNotices = notices;
    Q_EMIT cornerNoticesChanged();
}

void WalletStore::appendCornerNotice(const WalletCornerNotice &notice)
{
    m_cornerNotices.append(notice);
    Q_EMIT cornerNoticesChanged();
}

void WalletStore::closeCornerNotice(const QString &id)
{
    const qsizetype removed = m_cornerNotices.removeIf([&](const WalletCornerNotice &n) { return n.id == id; });
    if (removed > 0)
        Q_EMIT cornerNoticesChanged();
}

void WalletStore::openCornerNotice(const WalletCornerNotice &notice)
{
    closeCornerNotice(notice.id);
    Q_EMIT cornerNoticeOpened(notice.target);
}
