#include "features/money/BalanceReturnSubmission.h"

#include "features/money/SubmissionsInDoubt.h"

#include "features/money/BalanceReturnRules.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/PurchaseAbout.h"
#include "features/money/ReplayWindow.h"
#include "features/money/MoneyLog.h"
#include "localization/L.h"
#include "model/WalletUser.h"
#include "platform/Clock.h"
#include "platform/ServiceTime.h"
#include "store/WalletStore.h"

#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The store's property while a send() waits for its answer.
constexpr const char *sendingProperty = "wallet.returnSending";

// The store is marked as sending while this lives.
class ReturnSendingMark
{
public:
    explicit ReturnSendingMark(WalletStore *store)
        : m_store(store)
    {
        store->setProperty(sendingProperty, true);
    }
    ~ReturnSendingMark()
    {
        if (m_store)
            m_store->setProperty(sendingProperty, QVariant());
    }
    ReturnSendingMark(const ReturnSendingMark &) = delete;
    ReturnSendingMark &operator=(const ReturnSendingMark &) = delete;

private:
    QPointer<WalletStore> m_store;
};

// The route and the body sent in a co_await (docs/contributing.md, "Temporaries in coroutine bodies").
QString submissionRoute()
{
    return u"/v1/returns"_s;
}

QJsonObject submissionBody(const BalanceReturnIntent &intent)
{
    return {{u"idempotency"_s, intent.key}, {u"quoteId"_s, intent.quote.id}, {u"consent"_s, u"wallet-return-v1"_s}};
}

// The signed-in owner of the store's account, or none (a guest too).
std::optional<QString> signedInOwner(const WalletStore *store)
{
    if (!store || store->browsingAsGuest() || !store->user() || store->user()->id.isEmpty())
        return std::nullopt;
    return store->user()->id;
}

} // namespace

namespace BalanceReturnSubmission {

bool sending(WalletStore *store)
{
    return store && store->property(sendingProperty).toBool();
}

bool inDoubt(WalletStore *store)
{
    const std::optional<QString> owner = signedInOwner(store);
    if (!owner)
        return false;
    try {
        return BalanceReturnIntent::load(*owner).has_value();
    } catch (...) {
        logFailure(lcWalletMoney, "balance return: the intent in doubt could not be read", std::current_exception());
        return false;
    }
}

QCoro::Task<Answer> send(WalletStore *store, BalanceReturnIntent intent, WalletFailure::Sending sending)
{
    Answer answer;
    std::optional<BalanceReturn> created;
    {
        const ReturnSendingMark mark(store);
        try {
            created = co_await store->request<BalanceReturn>(submissionRoute(), u"POST"_s, submissionBody(intent));
        } catch (...) {
            answer.failure = std::current_exception();
        }
    }
    answer.proof = WalletFailure::of(answer.failure).proof(sending);
    // The return exists whoever still waits for it.
    if (answer.proof == WalletFailure::Proof::Made)
        answer.created = created;
    co_return answer;
}

void forget(const QString &owner, const QString &key)
{
    const std::optional<BalanceReturnIntent> kept = BalanceReturnIntent::load(owner);
    if (kept && kept->key == key)
        BalanceReturnIntent::save(std::nullopt, owner);
}

bool expire(const QString &owner)
{
    const std::optional<BalanceReturnIntent> intent = BalanceReturnIntent::load(owner);
    if (!intent)
        return false;
    const double now = ReplayWindow::now();
    BalanceReturnIntent kept = *intent;
    if (!kept.at) {
        // Kept by an earlier version: its window counts from now.
        kept.at = now;
        BalanceReturnIntent::save(kept, owner);
        return false;
    }
    const ReplayWindow::Ended ended = ReplayWindow::ended(*kept.at, kept.seen, now, kept.serviceAt, ServiceTime::now());
    if (ended == ReplayWindow::Ended::No) {
        if (const std::optional<double> seen = ReplayWindow::touched(kept.seen, now)) {
            kept.seen = seen;
            BalanceReturnIntent::save(kept, owner);
        }
        return false;
    }
    learnt(owner, kept, DoubtOutcome::unknown, ended == ReplayWindow::Ended::ClockBack ? DoubtOutcome::clockBack : nullptr);
    return true;
}

const char *resendResult(const QString &owner, const QString &key, WalletFailure::Proof proof)
{
    if (proof == WalletFailure::Proof::Made)
        return DoubtOutcome::placed;
    const std::optional<BalanceReturnIntent> kept = BalanceReturnIntent::load(owner);
    const bool held = kept && kept->key == key && kept->at && ReplayWindow::heldKey(*kept->at, kept->seen, kept->serviceAt);
    return held ? DoubtOutcome::notMade : DoubtOutcome::unknown;
}

void learnt(const QString &owner, const BalanceReturnIntent &intent, const char *result, const char *reason)
{
    DoubtOutcome outcome = DoubtOutcome::make(intent.key, owner, DoubtOutcome::balanceReturn, result,
                                              PurchaseAbout::balanceReturn(intent.quote.amount), Clock::instance().wallSeconds());
    if (reason)
        outcome.reason = QString::fromLatin1(reason);
    DoubtOutcomes::add(outcome);
    forget(owner, intent.key);
}

QCoro::Task<bool> settle(WalletStore *store)
{
    QPointer<WalletStore> self(store);
    try {
        const std::optional<QString> owner = signedInOwner(store);
        if (!owner)
            co_return false;
        const std::optional<BalanceReturnIntent> intent = BalanceReturnIntent::load(*owner);
        if (!intent)
            co_return false;
        // Not now: the run is not confirmed by a code or a sign-in (the
        // service would only demand it), or the sheet's own send is on its
        // way and settles it.
        if (!store->fullyConfirmed() || store->appLocked() || sending(store))
            co_return true;
        // A day after it was first sent, an answer proves nothing any more.
        if (expire(*owner))
            co_return false;

        const BalanceReturnIntent sent = *BalanceReturnIntent::load(*owner);
        const QString sentOwner = *owner;
        const QUuid identity = store->identityGeneration();
        const Answer answer = co_await send(store, sent, WalletFailure::Sending::Again);
        if (!self)
            co_return false;
        if (answer.proof == WalletFailure::Proof::InDoubt) {
            logFailure(lcWalletMoney, "balance return: the submission in doubt is still in doubt", answer.failure);
            co_return true;
        }
        const char *result = resendResult(sentOwner, sent.key, answer.proof);
        // Kept before anything else: the outcomes sheet tells it, for this
        // account now or for the one that sent it when it is back.
        learnt(sentOwner, sent, result);
        if (signedInOwner(self) != sentOwner || self->identityGeneration() != identity)
            co_return false;
        // Not known (refused once the key may be forgotten): the sheet says
        // nothing of it; the outcomes sheet tells it.
        if (result != DoubtOutcome::unknown)
            BalanceReturnSettlements::instance()->tell(self, sent.key, answer.proof, answer.created);
        // The outcomes sheet tells it after a refresh (tellOutcomes).
        if (self->error().startsWith(BalanceReturnRules::inDoubtText()))
            self->setError(QString());
        co_return false;
    } catch (...) {
        logFailure(lcWalletMoney, "balance return: settling the submission in doubt failed", std::current_exception());
    }
    co_return inDoubt(self);
}

} // namespace BalanceReturnSubmission

BalanceReturnSettlements *BalanceReturnSettlements::instance()
{
    static BalanceReturnSettlements settlements;
    return &settlements;
}

void BalanceReturnSettlements::tell(WalletStore *store, const QString &key, WalletFailure::Proof proof,
                                    const std::optional<BalanceReturn> &created)
{
    if (proof == WalletFailure::Proof::Made && created)
        Q_EMIT made(store, key, *created);
    else if (proof == WalletFailure::Proof::Made)
        Q_EMIT createdUnread(store, key);
    else if (proof == WalletFailure::Proof::NotMade)
        Q_EMIT notMade(store, key);
}
