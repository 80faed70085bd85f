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

// The route and the body sent in a co_await (README, "Temporaries in coroutine bodies").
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

QString madeText()
{
    return Lraw("Заявка на возврат создана — она в «Последних возвратах». Повторно средства не списаны.");
}

QString notMadeText()
{
    return Lraw("Заявка на возврат не создана — средства остались на балансе Dodazu.");
}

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
    const double now = Clock::instance().wallSeconds();
    BalanceReturnIntent kept = *intent;
    if (!kept.at) {
        // Kept by an earlier version: its window counts from now.
        kept.at = now;
        BalanceReturnIntent::save(kept, owner);
        return false;
    }
    if (ReplayWindow::open(*kept.at, kept.seen, now)) {
        if (const std::optional<double> seen = ReplayWindow::touched(kept.seen, now)) {
            kept.seen = seen;
            BalanceReturnIntent::save(kept, owner);
        }
        return false;
    }
    // Told before it goes: a failure to keep it keeps the intent too.
    keepOutcome(owner, kept, DoubtOutcome::unknown);
    forget(owner, kept.key);
    return true;
}

void keepOutcome(const QString &owner, const BalanceReturnIntent &intent, const char *result)
{
    DoubtOutcomes::add(DoubtOutcome::make(intent.key, owner, DoubtOutcome::balanceReturn, result,
                                          PurchaseAbout::balanceReturn(intent.quote.amount), Clock::instance().wallSeconds()));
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
        const char *result = answer.proof == WalletFailure::Proof::Made ? DoubtOutcome::placed : DoubtOutcome::notMade;
        // Another account (or none) by now: told when this one is back. The
        // intent goes only once what became of it is kept; a keychain
        // failure keeps both, and the next check tries again.
        if (signedInOwner(self) != sentOwner || self->identityGeneration() != identity) {
            keepOutcome(sentOwner, sent, result);
            forget(sentOwner, sent.key);
            co_return false;
        }
        if (!BalanceReturnSettlements::instance()->tell(self, sent.key, answer.proof, answer.created)) {
            // Not on screen: the outcomes sheet tells it (the round that
            // called this opens it after a refresh).
            keepOutcome(sentOwner, sent, result);
            forget(sentOwner, sent.key);
            if (self->error().startsWith(BalanceReturnRules::inDoubtText()))
                self->setError(QString());
            co_return false;
        }
        // Told in place, and kept until the customer has seen it there and
        // closed the sheet (SubmissionsInDoubt::toldInPlace): a lock, a
        // quit or a window in the background leaves it to be told again.
        // A made return shows in the sheet now; one not made only starts
        // the form over, and is told by the notice below.
        const bool made = answer.proof == WalletFailure::Proof::Made;
        keepOutcome(sentOwner, sent, result);
        if (made)
            SubmissionsInDoubt::toldInPlace(self, sentOwner, sent.key, WalletNavigation::Sheet::balanceReturn);
        try {
            forget(sentOwner, sent.key);
        } catch (...) {
            logFailure(lcWalletMoney, "balance return: the intent of a settled return stayed in the keychain", std::current_exception());
        }
        try {
            co_await self->refresh();
        } catch (...) {
            logFailure(lcWalletMoney, "balance return: the refresh after a submission settled failed", std::current_exception());
        }
        if (!self || signedInOwner(self) != sentOwner)
            co_return false;
        // The sheet's in-doubt text, while it is still shown.
        if (self->error().startsWith(BalanceReturnRules::inDoubtText()))
            self->setError(QString());
        // Locked meanwhile (or a run to confirm), or the sheet of a return
        // not made closed before anything told it: kept for the outcomes
        // sheet.
        if (!SubmissionsInDoubt::mayTell(self) || (!made && !self->navigation()->isOpen(WalletNavigation::Sheet::balanceReturn)))
            co_return false;
        self->setToast(made ? madeText() : notMadeText());
        if (!made)
            SubmissionsInDoubt::toldInPlace(self, sentOwner, sent.key, WalletNavigation::Sheet::balanceReturn);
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

bool BalanceReturnSettlements::tell(WalletStore *store, const QString &key, WalletFailure::Proof proof,
                                    const std::optional<BalanceReturn> &created)
{
    m_shown = false;
    if (proof == WalletFailure::Proof::Made && created) {
        Q_EMIT made(store, key, *created);
    } else if (proof == WalletFailure::Proof::Made) {
        // Nothing to show in place: a sheet on it starts over, and the
        // outcomes sheet tells it.
        Q_EMIT createdUnread(store, key);
        return false;
    } else if (proof == WalletFailure::Proof::NotMade) {
        Q_EMIT notMade(store, key);
    }
    const bool shown = m_shown;
    m_shown = false;
    return shown;
}
