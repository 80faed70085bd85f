#include "features/money/BalanceReturnSheetModel.h"

#include "features/money/BalanceReturnIntent.h"
#include "features/money/BalanceReturnRules.h"
#include "features/money/BalanceReturnSubmission.h"
#include "features/money/Checkout.h"
#include "features/money/DepositRules.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/MoneyLog.h"
#include "features/money/SubmissionsInDoubt.h"
#include "features/payment/TransactionSteps.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "model/WalletUser.h"
#include "platform/Clock.h"
#include "store/WalletClientError.h"
#include "store/WalletConfirmation.h"
#include "store/WalletFailure.h"
#include "store/WalletPaths.h"
#include "store/WalletStore.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
// Texts, routes and the body sent in a co_await (docs/contributing.md, "Temporaries in coroutine bodies").
QString amountText()
{
    return L("Проверьте сумму возврата.");
}
QString returnMismatchText()
{
    return L("Расчёт не соответствует операции. Рассчитайте сумму снова.");
}
QString staleText()
{
    return L("Расчёт устарел. Рассчитайте возврат снова.");
}
QString returnQuoteRoute()
{
    return u"/v1/return-quote"_s;
}

// The state refresh after a return was created or cancelled. The action has
// succeeded: its failure is logged and said apart, never as the action's.
QCoro::Task<void> refreshAfterReturnAction(QPointer<WalletStore> store, const char *action)
{
    std::exception_ptr failure;
    try {
        if (store)
            co_await store->refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    const WalletFailure what = WalletFailure::of(failure);
    if (!store || what.kind == WalletFailure::Kind::None || what.isCancellation())
        co_return;
    what.log(lcWalletMoney, action);
    store->setError(Checkout::refreshFailedText());
}
} // namespace

BalanceReturnSheetModel::BalanceReturnSheetModel(QObject *parent)
    : QObject(parent)
    , m_store(WalletStore::current())
    , m_requestKey(BalanceReturnRules::newRequestKey())
{
    if (m_store) {
        // The state published after an action holds its outcome.
        connect(m_store, &WalletStore::snapshotChanged, this, [this] {
            m_resultAhead = false;
            Q_EMIT changed();
        });
        for (auto signal : {&WalletStore::busyChanged, &WalletStore::runConfirmedChanged})
            connect(m_store, signal, this, &BalanceReturnSheetModel::changed);
        // The question closed without the destructive answer: "back".
        connect(m_store, &WalletStore::confirmationChanged, this, [this] {
            if (m_confirmingCancellation && !m_store->hasConfirmation()) {
                m_confirmingCancellation = false;
                Q_EMIT changed();
            }
        });
    }
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &BalanceReturnSheetModel::changed);
    // The submission shown was settled in the background: shown here too
    // while the sheet is open on it (the outcomes sheet tells it).
    connect(BalanceReturnSettlements::instance(), &BalanceReturnSettlements::made, this,
            [this](WalletStore *store, const QString &key, const BalanceReturn &created) {
                if (showsSubmission(store, key))
                    setResult(created, true);
            });
    for (auto signal : {&BalanceReturnSettlements::notMade, &BalanceReturnSettlements::createdUnread}) {
        connect(BalanceReturnSettlements::instance(), signal, this, [this](WalletStore *store, const QString &key) {
            if (showsSubmission(store, key))
                startOver(key);
        });
    }
}

BalanceReturnSheetModel::~BalanceReturnSheetModel() = default;

bool BalanceReturnSheetModel::showsSubmission(WalletStore *store, const QString &key) const
{
    return store && store == m_store && m_submitted && m_requestKey == key && !m_result
        && store->navigation()->isOpen(WalletNavigation::Sheet::balanceReturn);
}

bool BalanceReturnSheetModel::busy() const
{
    return m_store && m_store->busy();
}

bool BalanceReturnSheetModel::runConfirmed() const
{
    return m_store && m_store->runConfirmed();
}

QString BalanceReturnSheetModel::owner() const
{
    return m_store && m_store->user() ? m_store->user()->id : QString();
}

void BalanceReturnSheetModel::open(const QString &returnID)
{
    m_restoreJob.cancel();
    m_pollJob.cancel();
    m_amount.clear();
    m_addresses.clear();
    m_quote.reset();
    m_result.reset();
    m_requestKey = BalanceReturnRules::newRequestKey();
    m_submitted = false;
    m_addressAsset.clear();
    m_destination = u"auto"_s;
    m_confirmingCancellation = false;
    m_cancellationID.reset();
    m_cancellationUnknown.reset();
    m_open = true;
    Q_EMIT changed();
    m_restoreJob.start([this, returnID](CancelToken token) { return restore(token, returnID); }, this);
}

void BalanceReturnSheetModel::close()
{
    m_restoreJob.cancel();
    m_pollJob.cancel();
    m_confirmingCancellation = false;
    m_open = false;
    Q_EMIT changed();
}

// --- the form -------------------------------------------------------------

QVariantList BalanceReturnSheetModel::recent() const
{
    return m_store ? BalanceReturnRules::recentReturns(m_store->snapshot().balanceReturns.value_or(QList<BalanceReturn>())) : QVariantList();
}

QVariantList BalanceReturnSheetModel::destinationChoices() const
{
    return GlassChoice::toVariantList(BalanceReturnRules::destinationChoices(m_store ? m_store->snapshot().returnOptions : std::nullopt));
}

QVariantList BalanceReturnSheetModel::otherRoutes() const
{
    return BalanceReturnRules::otherRoutes(m_store ? m_store->snapshot().returnOptions : std::nullopt);
}

QString BalanceReturnSheetModel::amountPlaceholder() const
{
    return WalletFormat::money(m_store ? m_store->snapshot().returnableBalance.value_or(0) : 0);
}

bool BalanceReturnSheetModel::showAddress() const
{
    return m_store && !m_store->snapshot().returnCryptoAssets.value_or(QList<CryptoAsset>()).isEmpty();
}

QVariantList BalanceReturnSheetModel::addressChoices() const
{
    return GlassChoice::toVariantList(
        DepositRules::assetChoices(m_store ? m_store->snapshot().returnCryptoAssets.value_or(QList<CryptoAsset>()) : QList<CryptoAsset>()));
}

void BalanceReturnSheetModel::dropQuote()
{
    if (!m_submitted)
        m_quote.reset();
}

void BalanceReturnSheetModel::startOver(const QString &key)
{
    if (m_requestKey != key)
        return;
    m_submitted = false;
    m_quote.reset();
    m_requestKey = BalanceReturnRules::newRequestKey();
    Q_EMIT changed();
}

void BalanceReturnSheetModel::setDestination(const QString &destination)
{
    if (destination == m_destination)
        return;
    m_destination = destination;
    dropQuote();
    Q_EMIT changed();
}

void BalanceReturnSheetModel::setAmount(const QString &amount)
{
    if (amount == m_amount)
        return;
    m_amount = amount;
    dropQuote();
    Q_EMIT changed();
}

void BalanceReturnSheetModel::setAddressAsset(const QString &code)
{
    if (code == m_addressAsset)
        return;
    m_addressAsset = code;
    dropQuote();
    Q_EMIT changed();
}

void BalanceReturnSheetModel::setAddress(const QString &text)
{
    m_addresses.insert(m_addressAsset, text);
    m_quote.reset();
    Q_EMIT changed();
}

QVariantMap BalanceReturnSheetModel::quoteBreakdown() const
{
    return m_quote ? BalanceReturnRules::breakdown(*m_quote) : QVariantMap();
}

QString BalanceReturnSheetModel::confirmTitle() const
{
    return m_submitted ? L("Повторить проверку") : L("Подтвердить возврат");
}

void BalanceReturnSheetModel::requestQuote()
{
    if (m_store)
        m_store->perform([self = QPointer(this)]() { return quoteJob(self); });
}

QCoro::Task<void> BalanceReturnSheetModel::quoteJob(QPointer<BalanceReturnSheetModel> self)
{
    if (!self || !self->m_store)
        co_return;
    WalletStore *store = self->m_store;
    const std::optional<qint64> kopecks = WalletFormat::amount(self->m_amount, maximumKopecks);
    if (!kopecks || *kopecks < 100)
        throw WalletClientError::message(amountText());
    const QString destination = self->m_destination;
    QJsonObject addresses;
    for (auto it = self->m_addresses.cbegin(); it != self->m_addresses.cend(); ++it)
        addresses.insert(it.key(), it.value());
    const QJsonObject body{{u"amount"_s, *kopecks}, {u"cryptoAddresses"_s, addresses}, {u"destination"_s, destination}};
    const BalanceReturn answer = co_await store->request<BalanceReturn>(returnQuoteRoute(), u"POST"_s, body);
    if (!self)
        co_return;
    // The inputs moved on while the service answered: the answer is for
    // something else now.
    if (WalletFormat::amount(self->m_amount, maximumKopecks) != kopecks || self->m_destination != destination)
        co_return;
    if (!answer.validQuote(*kopecks, destination, Clock::instance().wallSeconds()))
        throw WalletClientError::message(returnMismatchText());
    self->m_quote = answer;
    Q_EMIT self->changed();
}

// --- the submission -------------------------------------------------------

void BalanceReturnSheetModel::submit()
{
    if (!m_store || !m_quote)
        return;
    m_store->perform([self = QPointer(this), quote = *m_quote]() { return submitJob(self, quote); });
}

void BalanceReturnSheetModel::adopt(const BalanceReturnIntent &intent)
{
    m_quote = intent.quote;
    m_requestKey = intent.key;
    m_submitted = true;
    m_destination = intent.destination.value_or(u"auto"_s);
    m_amount = DepositRules::plainRoubles(intent.quote.amount);
    Q_EMIT changed();
}

QCoro::Task<void> BalanceReturnSheetModel::submitJob(QPointer<BalanceReturnSheetModel> self, BalanceReturn quote)
{
    if (!self || !self->m_store)
        co_return;
    QPointer<WalletStore> store = self->m_store;
    const QString owner = self->owner();
    // The kept submission is being sent in the background: its answer
    // settles this one too.
    if (BalanceReturnSubmission::sending(store)) {
        throw WalletClientError::message(BalanceReturnRules::inDoubtText());
    }
    if (!self->m_submitted) {
        const std::optional<qint64> kopecks = WalletFormat::amount(self->m_amount, maximumKopecks);
        if (!kopecks || !quote.validQuote(*kopecks, self->m_destination, Clock::instance().wallSeconds()))
            throw WalletClientError::message(staleText());
        // The owner keeps another submission in doubt (the sheet was
        // opened on a return, or for another account): it goes again in
        // place of a new one, which could be a second return of the money.
        const std::optional<BalanceReturnIntent> kept = BalanceReturnIntent::load(owner);
        if (kept && kept->key != self->m_requestKey) {
            self->adopt(*kept);
            quote = kept->quote;
        }
    }
    // A key that never left before, or the same key again (a press of
    // "Повторить проверку", a submission restored at opening). Sent again
    // only while it is still kept (settled meanwhile, what became of it is
    // kept to be told: the form starts over) and while the service still
    // replays its answer: after that, what became of it is told as
    // unknown, and the form starts over. A kept submission keeps the time
    // of its first send.
    const WalletFailure::Sending sending = self->m_submitted ? WalletFailure::Sending::Again : WalletFailure::Sending::First;
    if (self->m_submitted) {
        const std::optional<BalanceReturnIntent> kept = BalanceReturnIntent::load(owner);
        if (!kept || kept->key != self->m_requestKey || BalanceReturnSubmission::expire(owner)) {
            self->startOver(self->m_requestKey);
            co_await SubmissionsInDoubt::tellOutcomes(store);
            co_return;
        }
    }
    const BalanceReturnIntent intent{self->m_requestKey, quote, self->m_destination, std::nullopt, std::nullopt, std::nullopt};
    BalanceReturnIntent::save(intent, owner);
    self->m_submitted = true;
    Q_EMIT self->changed();

    const BalanceReturnSubmission::Answer answer = co_await BalanceReturnSubmission::send(store, intent, sending);
    const bool made = answer.proof == WalletFailure::Proof::Made;
    // A first send the service answered: its return, or its refusal; the
    // customer sees it here, nothing was in doubt. The sheet closed (or on
    // another submission) meanwhile: kept and told as one in doubt, below.
    if (sending == WalletFailure::Sending::First && made && answer.created && self
        && self->stillShows(intent.key)) {
        self->setResult(*answer.created, true);
        // The return is shown; a keychain failure keeps the intent for a
        // later removal.
        BalanceReturnSubmission::forget(owner, intent.key);
        co_await refreshAfterReturnAction(store, "the refresh after a balance return was created failed");
        co_return;
    }
    if (sending == WalletFailure::Sending::First && answer.proof == WalletFailure::Proof::NotMade) {
        // The service's own answer; the form is free for a new request.
        if (self)
            self->startOver(intent.key);
        try {
            BalanceReturnSubmission::forget(owner, intent.key);
        } catch (...) {
            logFailure(lcWalletMoney, "balance return: the intent of a return not made stayed in the keychain", std::current_exception());
        }
        std::rethrow_exception(answer.failure);
    }
    if (answer.proof != WalletFailure::Proof::InDoubt) {
        // What became of a submission in doubt (sent again), a return
        // created whose answer did not read, or one created once its sheet
        // had closed: kept before the intent goes,
        // and told in the outcomes sheet, whatever becomes of this sheet
        // meanwhile. A keychain failure keeps the intent, and the
        // background check tries again.
        try {
            // A resend's refusal proves nothing once the service may have
            // forgotten its key (resendResult).
            const char *result = sending == WalletFailure::Sending::Again
                ? BalanceReturnSubmission::resendResult(owner, intent.key, answer.proof)
                : (made ? DoubtOutcome::placed : DoubtOutcome::notMade);
            BalanceReturnSubmission::learnt(owner, intent, result);
        } catch (...) {
            SubmissionsInDoubt::watch(store);
            throw;
        }
        if (self && self->stillShows(intent.key)) {
            if (answer.created)
                self->setResult(*answer.created, true);
            else
                self->startOver(intent.key);
        }
        if (store && store->error().startsWith(BalanceReturnRules::inDoubtText()))
            store->setError(QString());
        co_await SubmissionsInDoubt::tellOutcomes(store);
        co_return;
    }
    const WalletFailure what = WalletFailure::of(answer.failure);
    if (what.isCancellation())
        std::rethrow_exception(answer.failure);
    what.log(lcWalletMoney, "a balance return is in doubt");
    // Asked about again by itself, as an order in doubt is.
    SubmissionsInDoubt::watch(store);
    // Kept with its key: "Повторить проверку" and the background checks
    // send it again. A re-confirmation demand keeps its kind, so that a
    // run confirmed by the PIN alone goes to the full confirmation.
    const QString text = BalanceReturnRules::inDoubtText(what);
    if (what.isReauthRequired())
        throw WalletClientError::reauthRequired(text);
    throw WalletClientError::message(text);
}

// --- the status -----------------------------------------------------------

std::optional<BalanceReturn> BalanceReturnSheetModel::shown() const
{
    if (!m_result)
        return std::nullopt;
    if (!m_resultAhead && m_store && m_store->snapshot().balanceReturns) {
        for (const BalanceReturn &item : *m_store->snapshot().balanceReturns) {
            if (item.id == m_result->id)
                return item;
        }
    }
    return m_result;
}

bool BalanceReturnSheetModel::listed(const QString &id) const
{
    if (!m_store || !m_store->snapshot().balanceReturns)
        return false;
    for (const BalanceReturn &item : *m_store->snapshot().balanceReturns) {
        if (item.id == id)
            return true;
    }
    return false;
}

QString BalanceReturnSheetModel::resultId() const
{
    const auto item = shown();
    return item ? item->id : QString();
}

QString BalanceReturnSheetModel::statusText() const
{
    const auto item = shown();
    return item ? item->statusText() : QString();
}

QString BalanceReturnSheetModel::cancellationReason() const
{
    const auto item = shown();
    return item && item->cancellation && item->cancellation->reason ? L(*item->cancellation->reason) : QString();
}

QVariantMap BalanceReturnSheetModel::resultBreakdown() const
{
    const auto item = shown();
    return item ? BalanceReturnRules::breakdown(*item) : QVariantMap();
}

bool BalanceReturnSheetModel::showProgress() const
{
    const auto item = shown();
    return item && item->activity;
}

QVariantMap BalanceReturnSheetModel::progress() const
{
    const auto item = shown();
    return item && item->activity ? TransactionSteps::view(*item->activity) : QVariantMap();
}

bool BalanceReturnSheetModel::canCancel() const
{
    const auto item = shown();
    return item && BalanceReturnRules::cancellable(*item) && m_cancellationUnknown != item->id;
}

void BalanceReturnSheetModel::readAfterCancellation(const QString &id)
{
    if (m_cancellationUnknown != id)
        return;
    m_cancellationUnknown.reset();
    Q_EMIT changed();
}

void BalanceReturnSheetModel::setResult(const BalanceReturn &item, bool ahead)
{
    const bool restart = !m_result || m_result->id != item.id;
    m_result = item;
    m_resultAhead = ahead;
    Q_EMIT changed();
    if (restart) {
        const QString id = item.id;
        m_pollJob.start([this, id](CancelToken token) { return poll(token, id); }, this);
    }
}

void BalanceReturnSheetModel::chooseRecent(const QString &id)
{
    if (!m_store || !m_store->snapshot().balanceReturns)
        return;
    for (const BalanceReturn &item : *m_store->snapshot().balanceReturns) {
        if (item.id == id) {
            setResult(item);
            return;
        }
    }
}

void BalanceReturnSheetModel::refreshStatus()
{
    if (m_store && m_result)
        m_store->perform([self = QPointer(this), id = resultId()]() { return refreshJob(self, id); });
}

QCoro::Task<void> BalanceReturnSheetModel::refreshJob(QPointer<BalanceReturnSheetModel> self, QString id)
{
    if (!self || !self->m_store)
        co_return;
    QPointer<WalletStore> store = self->m_store;
    const BalanceReturn answer = co_await store->request<BalanceReturn>(WalletPaths::balanceReturn(id), u"GET"_s);
    if (self) {
        self->setResult(answer, true);
        self->readAfterCancellation(answer.id);
    }
    if (store)
        co_await store->refresh();
}

void BalanceReturnSheetModel::askCancellation()
{
    if (!m_result || !m_store || !canCancel())
        return;
    m_cancellationID = resultId();
    m_confirmingCancellation = true;
    Q_EMIT changed();
    WalletConfirmation question = WalletConfirmation::make(
        Lraw("Отменить возврат?"),
        Lraw("До отправки выплаты средства вернутся в Dodazu. Если выплата уже отправлена, отмена возможна только после подтверждения платёжного сервиса."),
        Lraw("Отменить возврат"), true, [self = QPointer(this)] {
            if (self)
                self->answerCancellation(true);
        });
    // Not asked (the session waits for confirmation) or gone unanswered.
    question.declined = [self = QPointer(this)] {
        if (self)
            self->answerCancellation(false);
    };
    m_store->setConfirmation(std::move(question));
}

void BalanceReturnSheetModel::answerCancellation(bool cancel)
{
    m_confirmingCancellation = false;
    Q_EMIT changed();
    if (!cancel || !m_cancellationID || !m_store)
        return;
    m_store->perform([self = QPointer(this), id = *m_cancellationID]() { return cancelJob(self, id); });
}

QCoro::Task<void> BalanceReturnSheetModel::cancelJob(QPointer<BalanceReturnSheetModel> self, QString id)
{
    if (!self || !self->m_store)
        co_return;
    QPointer<WalletStore> store = self->m_store;
    std::optional<BalanceReturn> answer;
    std::exception_ptr failure;
    ++self->m_cancellationsSent;
    try {
        answer = co_await store->request<BalanceReturn>(WalletPaths::balanceReturnCancel(id), u"POST"_s, QJsonObject());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The state shows it so at once, and a state read asked before it
        // changes nothing of it.
        if (store)
            store->showActed(*answer);
        if (self)
            self->setResult(*answer, true);
        co_await refreshAfterReturnAction(store, "the refresh after a balance return was cancelled failed");
        co_return;
    }
    // The service did nothing (a cancellation of ours, or a demand to
    // confirm the session first): said as it is.
    const WalletFailure what = WalletFailure::of(failure);
    if (what.isCancellation() || what.isReauthRequired() || !store)
        std::rethrow_exception(failure);
    // The answer was lost, or refused: the service may have cancelled it
    // all the same (the money is back on the balance), or a cancellation
    // made before is refused as a payout sent. Nothing is told and nothing
    // offered again before the return is read again; a refusal is told
    // only when that read agrees.
    what.log(lcWalletMoney, "balance return: its cancellation failed");
    std::optional<BalanceReturn> read;
    std::exception_ptr readFailure;
    try {
        read = co_await store->request<BalanceReturn>(WalletPaths::balanceReturn(id), u"GET"_s);
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (readFailure) {
        if (WalletFailure::of(readFailure).isCancellation())
            std::rethrow_exception(readFailure);
        logFailure(lcWalletMoney, "balance return: it could not be read after its cancellation failed", readFailure);
        // Not offered again until a read of it answers.
        if (self) {
            self->m_cancellationUnknown = id;
            Q_EMIT self->changed();
        }
        throw WalletClientError::message(BalanceReturnRules::cancellationUnknownText());
    }
    if (store)
        store->localActions().acted(*read);
    if (self) {
        self->setResult(*read, true);
        self->readAfterCancellation(id);
    }
    co_await refreshAfterReturnAction(store, "the refresh after a balance return was cancelled failed");
    if (BalanceReturnRules::cancelled(*read))
        co_return;
    std::rethrow_exception(failure);
}

void BalanceReturnSheetModel::reconfirm()
{
    if (!m_store)
        return;
    m_store->setShowReturn(false);
    m_store->setReauthRequested(true);
}

// --- the background jobs --------------------------------------------------

QCoro::Task<void> BalanceReturnSheetModel::poll(CancelToken token, QString id)
{
    while (true) {
        // Cancelled (the sheet closed or another return shown): the job
        // ends quietly.
        co_await cancellableSleep(pollIntervalMs, token);
        if (token.isCancelled() || !m_store)
            co_return;
        if (!m_store->applicationActive() || listed(id))
            continue;
        std::optional<BalanceReturn> answer;
        const quint64 asked = m_cancellationsSent;
        try {
            answer = co_await m_store->request<BalanceReturn>(WalletPaths::balanceReturn(id), u"GET"_s, std::nullopt, {}, true, {}, token);
        } catch (...) {
            // Silent: the shown return stays as it was, and the state's
            // polling keeps the recent returns current.
            logFailure(lcWalletMoney, "balance return: following the shown return failed", std::current_exception());
            co_return;
        }
        if (token.isCancelled())
            co_return;
        // Asked before a cancellation went: it may show the return as it
        // was before, and neither lifts the hold nor offers it again; the
        // next look reads it afresh.
        if (asked != m_cancellationsSent)
            continue;
        setResult(*answer);
        readAfterCancellation(answer->id);
    }
}

QCoro::Task<void> BalanceReturnSheetModel::restore(CancelToken token, QString returnID)
{
    if (!m_store)
        co_return;
    WalletStore *store = m_store;
    try {
        if (!returnID.isEmpty()) {
            const BalanceReturn answer = co_await store->request<BalanceReturn>(WalletPaths::balanceReturn(returnID), u"GET"_s, std::nullopt, {},
                                                                                true, {}, token);
            token.check();
            setResult(answer);
            co_return;
        }
        const std::optional<BalanceReturnIntent> intent = BalanceReturnIntent::load(owner());
        if (!intent)
            co_return;
        adopt(*intent);
    } catch (...) {
        // As the action runner shows it: never an empty card.
        const WalletFailure what = WalletFailure::of(std::current_exception());
        if (token.isCancelled() || what.isCancellation())
            co_return;
        store->setError(what.shownText());
    }
}
