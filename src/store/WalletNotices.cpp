// The transient notices: the blocking error, the pending question,
// the short success toast and the corner cards. The notice layer of the kit
// draws them; the store's operations change them.
#include "store/WalletNotices.h"

#include <QJSEngine>

#include <utility>

namespace {
// The instance built last, not owned here; null until one exists.
WalletNotices *g_currentNotices = nullptr;
}

WalletNotices::WalletNotices(QObject *parent)
    : QObject(parent)
{
    g_currentNotices = this;
}

WalletNotices::~WalletNotices()
{
    // Only the current instance clears the pointer. If B is built after A, destroying A leaves B
    // in place, and destroying B leaves null, not A.
    if (g_currentNotices == this)
        g_currentNotices = nullptr;
}

WalletNotices *WalletNotices::current()
{
    return g_currentNotices;
}

WalletNotices *WalletNotices::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_currentNotices);
    // Keeps the QML engine from deleting an object it did not create.
    QJSEngine::setObjectOwnership(g_currentNotices, QJSEngine::CppOwnership);
    return g_currentNotices;
}

// Callers read noticeBlocking() before their change and pass it in here after it. The signal goes
// out only when the combined state flips: an error set over a pending question stays true to true
// and is silent.
void WalletNotices::announceBlocking(bool wasBlocking)
{
    if (wasBlocking != noticeBlocking())
        Q_EMIT noticeBlockingChanged();
}

void WalletNotices::setError(const QString &text)
{
    const bool wasBlocking = noticeBlocking();
    m_error = text.isEmpty() ? QString() : text;
    Q_EMIT errorChanged();
    announceBlocking(wasBlocking);
}

void WalletNotices::setToast(const QString &text)
{
    m_toast = text.isEmpty() ? QString() : text;
    Q_EMIT toastChanged();
}

std::optional<WalletConfirmation> WalletNotices::replaceConfirmation(std::optional<WalletConfirmation> confirmation)
{
    // Only swaps and notifies. Whether the old question is declined or its action run is left to
    // the caller.
    const bool wasBlocking = noticeBlocking();
    std::optional<WalletConfirmation> previous = std::exchange(m_confirmation, std::move(confirmation));
    Q_EMIT confirmationChanged();
    announceBlocking(wasBlocking);
    return previous;
}

void WalletNotices::setConfirmation(std::optional<WalletConfirmation> confirmation)
{
    // The id is taken before the move empties confirmation's content. A question replaced by one
    // with the same id counts as an update and is not declined.
    const std::optional<QUuid> next = confirmation ? std::optional(confirmation->id) : std::nullopt;
    const std::optional<WalletConfirmation> previous = replaceConfirmation(std::move(confirmation));
    // The question that went was not answered with its action.
    if (previous && previous->id != next)
        previous->decline();
}

void WalletNotices::confirmNotice(const QUuid &id)
{
    // The id check ignores an answer meant for a question that has since been replaced.
    if (!m_error.isEmpty() || !m_confirmation || m_confirmation->id != id)
        return;
    // Cleared first: the action may put up a new question of its own.
    const std::optional<WalletConfirmation> answered = replaceConfirmation(std::nullopt);
    // A question without an action is just cleared; it is not declined either.
    if (answered->action)
        answered->action();
}

void WalletNotices::cancelConfirmation(const QUuid &id)
{
    // Passing no question leaves no next id to match, so the pending one is declined.
    if (m_confirmation && m_confirmation->id == id)
        setConfirmation(std::nullopt);
}

void WalletNotices::setCornerNotices(const QList<WalletCornerNotice> &notices)
{
    m_cornerNotices = notices;
    Q_EMIT cornerNoticesChanged();
}

void WalletNotices::appendCornerNotice(const WalletCornerNotice &notice)
{
    m_cornerNotices.append(notice);
    Q_EMIT cornerNoticesChanged();
}

void WalletNotices::closeCornerNotice(const QString &id)
{
    // An unknown id changes nothing and sends no signal.
    const qsizetype removed = m_cornerNotices.removeIf([&](const WalletCornerNotice &n) { return n.id == id; });
    if (removed > 0)
        Q_EMIT cornerNoticesChanged();
}

void WalletNotices::openCornerNotice(const WalletCornerNotice &notice)
{
    closeCornerNotice(notice.id);
    Q_EMIT cornerNoticeOpened(notice.target);
}
