#include "features/money/OrdersInDoubt.h"

#include "features/money/Checkout.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/MoneyLog.h"
#include "features/money/PurchaseAbout.h"
#include "features/money/ReplayWindow.h"
#include "localization/L.h"
#include "localization/WalletStrings.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "model/WalletUser.h"
#include "store/WalletClientError.h"
#include "store/WalletRequest.h"
#include "store/WalletStore.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace OrdersInDoubt {

namespace {
QJsonObject bodyWithKey(QJsonObject body, const QString &key)
{
    body.insert(u"idempotency"_s, key);
    return body;
}

// Paragraphs of one failure text are translated apart where it is shown.
QString paragraphs(const QStringList &parts)
{
    return parts.join(u"\n\n"_s);
}

QString askAgainText()
{
    return Lraw("Мы сами спросим о заказе ещё раз и сообщим, чем всё закончилось. Второй раз деньги не спишутся.");
}

QString afterSignInText()
{
    return Lraw("Мы спросим о заказе ещё раз, как только вы снова войдёте в этот аккаунт. Второй раз деньги не спишутся.");
}

QString afterConfirmationText()
{
    return Lraw("Подтвердите вход — после этого мы спросим о заказе ещё раз. Второй раз деньги не спишутся.");
}

// owner's balance-paid orders in doubt: fingerprint, intent and route.
struct Doubt {
    QString fingerprint;
    PaymentIntent intent;
    QString route;
};

QList<Doubt> doubtsOf(const QMap<QString, PaymentIntent> &intents, const QString &owner)
{
    QList<Doubt> out;
    for (auto it = intents.cbegin(); it != intents.cend(); ++it) {
        const PaymentIntent &intent = it.value();
        if (!intent.purchase || intent.operation)
            continue;
        const std::optional<QString> route = intent.routeFor(it.key(), owner);
        if (route)
            out.append({it.key(), intent, *route});
        else if (intent.owner == owner)
            // owner's own intent that cannot be sent again as it was (an
            // unreadable body): settle() lets it go. One kept by an earlier
            // version without an owner and with such a body cannot be told
            // apart from another account's: it waits for prune().
            out.append({it.key(), intent, QString()});
    }
    return out;
}
} // namespace

QString unreadableText()
{
    return Lraw("Данные прежнего заказа повреждены, и проверить его не удалось. Посмотрите историю операций: если заказа там нет, оформите покупку снова.");
}

namespace {
// The request alone, read by WalletFailure::proof(sending). Never throws.
QCoro::Task<Sent> post(WalletStore *store, QString route, QString key, QJsonObject body, WalletFailure::Sending sending)
{
    QPointer<WalletStore> self(store);
    const QJsonObject sent = bodyWithKey(body, key);
    const QString method = u"POST"_s;
    Sent out;
    try {
        out.operation = co_await store->request<WalletOperation>(route, method, sent);
    } catch (...) {
        out.failure = std::current_exception();
    }
    if (!self && !out.failure) {
        out.operation.reset();
        out.failure = std::make_exception_ptr(CancelledError());
    }
    out.proof = WalletFailure::of(out.failure).proof(sending);
    co_return out;
}

// The intent of fingerprint kept in step with what sent proved (send()).
void record(const QString &fingerprint, PaymentIntent intent, Sent &sent, const QString &owner)
{
    switch (sent.proof) {
    case WalletFailure::Proof::Made:
        // A 2xx whose body did not read still made the order: only the
        // history tells which it is. One paid from the balance is never
        // sent again; any other has moved no money until its link is
        // paid, and is asked about again under its key.
        try {
            // What showing the order needs: its id. The body (with the
            // receipt e-mail) is no longer needed once the order is known.
            intent.operation = sent.operation ? sent.operation->id : QString();
            if (sent.operation || intent.purchase)
                intent.payload.reset();
            PaymentIntent::put(fingerprint, intent);
        } catch (...) {
            sent.recordFailure = std::current_exception();
        }
        break;
    case WalletFailure::Proof::NotMade:
        try {
            PaymentIntent::drop(fingerprint, owner);
        } catch (...) {
            logFailure(lcWalletMoney, "an order never made kept its payment intent", std::current_exception());
        }
        break;
    case WalletFailure::Proof::InDoubt:
        break;
    }
}

// Keeps what became of an order in doubt for owner until the customer has
// read it. Keychain failures pass on.
void keepOutcome(const QString &owner, const PaymentIntent &intent, const char *result, const std::optional<WalletOperation> &operation)
{
    DoubtOutcome outcome = DoubtOutcome::make(intent.key, owner, DoubtOutcome::order, result, intent.about.value_or(QJsonObject()),
                                              Clock::instance().wallSeconds());
    if (operation)
        outcome.operation = operation->id;
    outcome.purchase = intent.purchase;
    DoubtOutcomes::add(outcome);
}

// One line per purchase: what and how much, as the customer knows it.
QString purchaseNames(const QList<Unsettled> &left)
{
    QStringList names;
    for (const Unsettled &one : left) {
        const QString name = PurchaseAbout::text(one.intent.about.value_or(QJsonObject()));
        names.append(name.isEmpty() ? L("Заказ с оплатой с баланса") : name);
    }
    names.removeDuplicates();
    // Made in the interface language: a product's Russian name stays shown.
    return WalletStrings::madeInLanguage(names.join(u'\n'));
}

// Nothing went for the purchase pressed for: another one's order stays in
// doubt. Told apart by its type (sentNothing).
class NothingSentFailure : public WalletClientError
{
public:
    explicit NothingSentFailure(const WalletClientError &error)
        : WalletClientError(error)
    {
    }
};

// The failure with first as its first paragraph(s), then what happens next.
WalletClientError failureAfter(const WalletFailure &what, const QStringList &first)
{
    if (what.isReauthRequired())
        return WalletClientError(WalletClientError::Kind::ReauthRequired, paragraphs(first + QStringList{afterConfirmationText()}),
                                 what.status, what.code);
    return WalletClientError::message(paragraphs(first + QStringList{what.status == 401 ? afterSignInText() : askAgainText()}));
}

// The answer's failure, logged with the route it was sent to.
WalletFailure logged(std::exception_ptr answer, const QString &route)
{
    WalletFailure what = WalletFailure::of(answer);
    // An answer that could not be read carries no path of its own.
    if (what.requestPath.isEmpty())
        what.requestPath = WalletRequest::loggedPath(route);
    what.log(lcWalletMoney, "an order paid from the balance is in doubt");
    return what;
}
} // namespace

namespace {
// The store's property that remembers the orders proved made whose outcome
// could not be kept yet: key → {owner, purchase}.
constexpr const char *provedProperty = "wallet.ordersProvedMade";

void rememberProved(WalletStore *store, const PaymentIntent &intent, const QString &owner)
{
    if (!store || !intent.purchase)
        return;
    QVariantMap proved = store->property(provedProperty).toMap();
    proved.insert(intent.key, QVariantMap{{u"owner"_s, owner}, {u"purchase"_s, *intent.purchase}});
    store->setProperty(provedProperty, proved);
}

void forgetProved(WalletStore *store, const QString &key)
{
    if (!store)
        return;
    QVariantMap proved = store->property(provedProperty).toMap();
    if (proved.remove(key))
        store->setProperty(provedProperty, proved.isEmpty() ? QVariant() : QVariant(proved));
}

// Told apart by its type (earlierPlaced): the purchase is closed.
class EarlierPlacedFailure : public WalletClientError
{
public:
    explicit EarlierPlacedFailure(const WalletClientError &error)
        : WalletClientError(error)
    {
    }
};
} // namespace

QString otherPurchaseText()
{
    return Lraw("Для этой покупки сейчас ничего не отправлено — она осталась открытой. Сначала проверим прежний заказ, ответ о котором не дошёл:");
}

QCoro::Task<Sent> send(WalletStore *store, QString route, QString fingerprint, PaymentIntent intent, QJsonObject body,
                       WalletFailure::Sending sending)
{
    Sent out = co_await post(store, route, intent.key, body, sending);
    const QString owner = intent.owner.value_or(QString());
    // Paid from the balance, made, and which order it is did not read: what
    // became of it is told in the outcomes sheet, so it is kept before the
    // intent changes. Not kept, the intent stays in doubt and is asked
    // about again: nothing is lost unsaid.
    if (out.proof == WalletFailure::Proof::Made && !out.operation && intent.purchase) {
        try {
            keepOutcome(owner, intent, DoubtOutcome::placed, std::nullopt);
        } catch (...) {
            logFailure(lcWalletMoney, "what became of an order whose answer did not read could not be kept", std::current_exception());
            out.proof = WalletFailure::Proof::InDoubt;
            rememberProved(store, intent, owner);
            co_return out;
        }
    }
    record(fingerprint, intent, out, owner);
    co_return out;
}

bool any(const QString &owner)
{
    return !doubtsOf(PaymentIntent::read(owner).intents, owner).isEmpty();
}

bool anyOf(const QMap<QString, PaymentIntent> &intents, const QString &owner, const QString &mark)
{
    const QList<Doubt> doubts = doubtsOf(intents, owner);
    return std::any_of(doubts.cbegin(), doubts.cend(), [&mark](const Doubt &doubt) { return doubt.intent.purchase == mark; });
}

const Answered *Settled::placedWithMark(const std::optional<QString> &mark) const
{
    if (!mark)
        return nullptr;
    for (const Answered &one : answered) {
        if (one.placed() && one.intent.purchase == mark)
            return &one;
    }
    return nullptr;
}

bool Settled::placedOtherThan(const std::optional<QString> &mark) const
{
    return std::any_of(answered.cbegin(), answered.cend(),
                       [&mark](const Answered &one) { return one.placed() && (!mark || one.intent.purchase != mark); });
}

bool Settled::placedOfItem(const std::optional<QString> &item, const std::optional<QString> &mark) const
{
    return item && std::any_of(answered.cbegin(), answered.cend(), [&](const Answered &one) {
               return one.placed() && one.intent.purchase != mark && one.intent.item == item;
           });
}


bool provedMade(WalletStore *store, const QString &owner, const QString &mark)
{
    if (!store)
        return false;
    const QVariantMap proved = store->property(provedProperty).toMap();
    return std::any_of(proved.cbegin(), proved.cend(), [&](const QVariant &one) {
        const QVariantMap order = one.toMap();
        return order.value(u"owner"_s).toString() == owner && order.value(u"purchase"_s).toString() == mark;
    });
}

std::exception_ptr earlierPlacedFailure()
{
    return std::make_exception_ptr(EarlierPlacedFailure(WalletClientError::message(Checkout::earlierPlacedText())));
}

bool earlierPlaced(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const EarlierPlacedFailure &) {
        return true;
    } catch (...) {
    }
    return false;
}

const Unkept *Settled::unkeptPlaced(const std::optional<QString> &mark) const
{
    for (const Unkept &one : unkept) {
        if (mark && one.placed() && one.intent.purchase == mark)
            return &one;
    }
    return nullptr;
}

const Unkept *Settled::unkeptOf(const std::optional<QString> &mark) const
{
    for (const Unkept &one : unkept) {
        if (mark && one.intent.purchase == mark)
            return &one;
    }
    return nullptr;
}

const Unsettled *Settled::leftOf(const std::optional<QString> &mark) const
{
    for (const Unsettled &one : left) {
        if (mark && one.intent.purchase == mark)
            return &one;
    }
    return nullptr;
}

QCoro::Task<Settled> settle(WalletStore *store, QString owner)
{
    QPointer<WalletStore> self(store);
    Settled out;
    out.owner = owner;
    const QList<Doubt> doubts = doubtsOf(PaymentIntent::read(owner).intents, owner);
    out.found = !doubts.isEmpty();
    // The account that asked, and its session: a send never goes with
    // another account's token, nor after a sign-out.
    const QUuid identity = store->identityGeneration();
    const QString token = store->clientToken();
    const auto sameAccount = [&self, &owner, &identity, &token] {
        return self && self->user() && self->user()->id == owner && !self->browsingAsGuest()
            && self->identityGeneration() == identity && self->clientToken() == token;
    };
    for (const Doubt &doubt : doubts) {
        if (!sameAccount()) {
            out.accountChanged = true;
            break;
        }
        const std::optional<QJsonObject> first = doubt.intent.firstBody();
        if (doubt.route.isEmpty() || !first) {
            // It cannot be sent again as it was: kept as damaged to be
            // told, then let go.
            keepOutcome(owner, doubt.intent, DoubtOutcome::damaged, std::nullopt);
            PaymentIntent::drop(doubt.fingerprint, owner);
            continue;
        }
        Sent sent = co_await post(store, doubt.route, doubt.intent.key, *first, WalletFailure::Sending::Again);
        if (sent.proof == WalletFailure::Proof::InDoubt) {
            if (!self)
                throw CancelledError();
            out.left.append(Unsettled{doubt.intent, doubt.route, sent.failure});
            continue;
        }
        // A refusal proves it never made only while the service still held
        // its key: past its day (by this computer's clock or the service's
        // time its answer said), or with no time of the service known for
        // the first send, the service may have made it and forgotten the
        // key. What became of it is not known: kept so (where to look, not
        // "nothing was charged"), then let go; it holds balance orders
        // until it is read.
        if (sent.proof == WalletFailure::Proof::NotMade
            && !ReplayWindow::heldKey(doubt.intent.at.value_or(0), doubt.intent.seen, doubt.intent.serviceAt)) {
            logFailure(lcWalletMoney, "an order in doubt was refused when the service may no longer hold its key", sent.failure);
            keepOutcome(owner, doubt.intent, DoubtOutcome::unknown, std::nullopt);
            PaymentIntent::drop(doubt.fingerprint, owner);
            if (!self)
                throw CancelledError();
            continue;
        }
        // Kept to be told before the intent changes: whoever tells it,
        // and whoever is signed in by then, it is not lost. Not kept, the
        // intent stays in doubt as it was and is asked about again; what
        // it proved is known all the same (the service replays it).
        std::exception_ptr keychain;
        try {
            keepOutcome(owner, doubt.intent, sent.proof == WalletFailure::Proof::Made ? DoubtOutcome::placed : DoubtOutcome::notMade,
                        sent.operation);
        } catch (...) {
            keychain = std::current_exception();
        }
        if (keychain) {
            logFailure(lcWalletMoney, "what became of an order in doubt could not be kept", keychain);
            if (sent.proof == WalletFailure::Proof::Made)
                rememberProved(self, doubt.intent, owner);
            out.unkept.append(Unkept{doubt.intent, sent.proof, keychain});
        } else {
            forgetProved(self, doubt.intent.key);
            record(doubt.fingerprint, doubt.intent, sent, owner);
            out.answered.append(Answered{doubt.fingerprint, doubt.intent, sent.proof, sent.operation, sent.recordFailure});
        }
        if (!self)
            throw CancelledError();
    }
    if (!sameAccount())
        out.accountChanged = true;
    co_return out;
}

std::exception_ptr inDoubtFailure(std::exception_ptr answer, const QString &route)
{
    if (WalletFailure::of(answer).isCancellation())
        return answer;
    const WalletFailure what = logged(answer, route);
    return std::make_exception_ptr(failureAfter(what, {what.withOwnWords(Checkout::inDoubtText())}));
}

std::exception_ptr inDoubtFailure(const Settled &settled, const std::optional<QString> &mark)
{
    for (const Unsettled &one : settled.left) {
        if (mark && one.intent.purchase == mark)
            return inDoubtFailure(one.answer, one.route);
    }
    const Unsettled &last = settled.left.last();
    if (WalletFailure::of(last.answer).isCancellation())
        return last.answer;
    const WalletFailure what = logged(last.answer, last.route);
    // The names in the interface language now: a paragraph of its own,
    // shown as it is.
    return std::make_exception_ptr(NothingSentFailure(failureAfter(what, {otherPurchaseText(), purchaseNames(settled.left)})));
}

QString uncheckedText()
{
    return Lraw("Сейчас не удаётся проверить прежние заказы: нет доступа к хранилищу паролей. Для этой покупки сейчас ничего не отправлено, но прежний заказ мог пройти и деньги за него могли быть списаны. Не оплачивайте покупку снова, пока история операций не покажет, прошёл ли он.");
}

std::exception_ptr uncheckedFailure(std::exception_ptr keychain)
{
    const WalletFailure what = WalletFailure::of(keychain);
    if (what.isCancellation())
        return keychain;
    what.log(lcWalletMoney, "the earlier orders could not be checked before a balance order");
    return std::make_exception_ptr(NothingSentFailure(WalletClientError::message(uncheckedText())));
}

bool sentNothing(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const NothingSentFailure &) {
        return true;
    } catch (...) {
    }
    return false;
}

bool isInDoubtText(const QString &error)
{
    return error.startsWith(Checkout::inDoubtText()) || error.startsWith(otherPurchaseText());
}

} // namespace OrdersInDoubt
