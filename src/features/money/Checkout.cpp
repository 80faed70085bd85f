// Checkout: purchases made idempotent across retries, crashes and relaunches
// by payment intents kept in the keychain.
#include "features/money/Checkout.h"

#include "store/WalletStore.h"

#include "model/WalletUser.h"
#include "localization/L.h"
#include "model/Json.h"
#include "platform/Cancellation.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/MoneyLog.h"
#include "features/money/OrdersInDoubt.h"
#include "features/money/PaymentIntent.h"
#include "features/money/PurchaseGate.h"
#include "features/money/ReplayWindow.h"
#include "features/money/SubmissionsInDoubt.h"
#include "platform/Clock.h"
#include "platform/ServiceTime.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletPaths.h"
#include "store/WalletRequest.h"

#include <QPointer>
#include <QUuid>

#include <utility>

using namespace Qt::StringLiterals;

QString Checkout::inDoubtText()
{
    return Lraw("Ответ о заказе не дошёл — проверяем его. Не оплачивайте повторно: если заказ создан, он появится в истории операций.");
}

QString Checkout::placedEarlierText()
{
    return Lraw("Заказ уже оформлен — показываем его. Повторно деньги не списаны.");
}

QString Checkout::nothingSentText()
{
    return Lraw("Для покупки, которую вы оформляли, ничего не отправлено, и деньги за неё не списаны: сначала нужно было проверить прежний заказ. Она осталась открытой — чтобы купить её, подтвердите оплату ещё раз.");
}

QString Checkout::sameItemPlacedText()
{
    return Lraw("Прежний заказ этого же товара оформлен — он ниже, деньги за него списаны один раз. Больше ничего не куплено и не списано. Второй такой же заказ появится, только если вы оформите его снова; если он не нужен, ничего делать не надо.");
}

QString Checkout::mayBeChargedText()
{
    return Lraw("Для покупки, которую вы оформляли, сейчас ничего не отправлено. Проверить прежний заказ не удалось, и деньги за него могли быть списаны — не оплачивайте покупку снова, пока история операций не покажет, прошёл ли он. Если его там нет, подтвердите оплату ещё раз.");
}

QString Checkout::earlierPlacedText()
{
    return Lraw("Прежний заказ этой покупки прошёл — деньги за него списаны один раз. Не оплачивайте её снова. Сохранить это на компьютере сейчас не удалось (нет доступа к хранилищу паролей): мы проверим заказ ещё раз и покажем его, как только сможем.");
}

QString Checkout::createdUnreadText()
{
    return Lraw("Заказ создан, но ответ сервиса не удалось прочитать. Он в истории операций — откройте его там, чтобы оплатить. Пока заказ не оплачен, деньги не списываются.");
}

bool Checkout::sentNothing(const std::exception_ptr &failure)
{
    return OrdersInDoubt::sentNothing(failure);
}

bool Checkout::earlierPlaced(const std::exception_ptr &failure)
{
    return OrdersInDoubt::earlierPlaced(failure);
}

QString Checkout::refreshFailedText()
{
    return Lraw("Операция создана, но баланс и история пока не обновились. Они обновятся автоматически.");
}

namespace {
// Texts.
QString paymentsUnavailable()
{
    return L("Оплата временно недоступна.");
}

QString unfinishedAttempt()
{
    return L("Осталась незавершённая попытка оплаты. Проверьте её перед новой покупкой.");
}

QString placedUnreadText()
{
    return Lraw("Этот заказ уже оформлен — он в истории операций. Повторно деньги не списаны.");
}

QString earlierNotFound()
{
    return Lraw("Прежняя попытка оплаты не найдена. Проверьте историю операций и, если покупки там нет, оформите её снова.");
}

// Only these end a purchase; every other status (an unknown one too) is open.
bool settled(const QString &status)
{
    static const QStringList done{u"COMPLETED"_s, u"REFUNDED"_s, u"CANCELLED"_s, u"FAILED"_s};
    return done.contains(status);
}

QString newIdempotencyKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Drops owner's intent of fingerprint and ends the checkout with text, said
// once: the next checkout of the purchase starts clean.
[[noreturn]] void letGo(const QString &fingerprint, const QString &owner, const QString &text)
{
    PaymentIntent::drop(fingerprint, owner);
    throw WalletClientError::message(text);
}

// Reads the order an earlier attempt made. An order the service does not
// know (404) lets the attempt go, said once; other failures pass on.
QCoro::Task<WalletOperation> earlierOrder(WalletStore *store, QString fingerprint, QString owner, QString id)
{
    const QString path = WalletPaths::order(id);
    const QString method = u"GET"_s;
    std::optional<WalletOperation> earlier;
    std::exception_ptr failure;
    try {
        earlier = co_await store->request<WalletOperation>(path, method);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const WalletFailure what = WalletFailure::of(failure);
        if (what.kind == WalletFailure::Kind::Client && what.status == 404)
            letGo(fingerprint, owner, earlierNotFound());
        std::rethrow_exception(failure);
    }
    co_return *earlier;
}

QCoro::Task<Checkout::Result> placeOrder(WalletStore *store, QString route, QJsonObject fields, QJsonObject balancePurchase,
                                         QJsonObject about, QJsonObject sameAsBalance, std::optional<OrdersInDoubt::Settled> round);
QCoro::Task<void> tellCreatedUnread(WalletStore *store, std::exception_ptr recordFailure);
} // namespace

QCoro::Task<Checkout::Result> Checkout::run(WalletStore *store, QString route, QJsonObject fields,
                                            QJsonObject balancePurchase, QJsonObject about, QJsonObject sameAsBalance)
{
    // One purchase at a time, whoever calls: a second one while the first
    // is in flight leaves no trace, as a second tap does.
    if (PurchaseGate::of(store))
        throw CancelledError();
    QPointer<PurchaseGate> gate = new PurchaseGate(store);
    QPointer<WalletStore> self(store);
    Result result = Result::Placed;
    std::exception_ptr failure;
    // The press waited for a background round, which left the telling to
    // it: what that round learnt (orders, a return) is told to this
    // account even when the press ends with a failure before it told it.
    std::optional<QString> roundOwner;
    try {
        // The screen shows this purchase now. A background round sends the
        // orders in doubt that this one would settle first: it is waited
        // for, and what it found counts as if this press had found it.
        const QString owner = store->user() ? store->user()->id : u"local"_s;
        std::optional<QString> mark;
        if (!balancePurchase.isEmpty())
            mark = PaymentIntent::purchaseMark(route, balancePurchase, owner);
        const SubmissionsInDoubt *settler = SubmissionsInDoubt::of(store);
        if (settler && settler->settling())
            roundOwner = owner;
        std::optional<OrdersInDoubt::Settled> round = co_await SubmissionsInDoubt::press(store, mark);
        result = co_await placeOrder(store, std::move(route), std::move(fields), std::move(balancePurchase), std::move(about),
                                     std::move(sameAsBalance), std::move(round));
    } catch (...) {
        failure = std::current_exception();
    }
    // Its outcomes are kept: the outcomes sheet tells them to their own
    // account (one still signed in), with the press's failure.
    if (failure && roundOwner && self && self->user() && self->user()->id == *roundOwner && !self->browsingAsGuest())
        co_await SubmissionsInDoubt::tellOutcomes(store);
    delete gate.data();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

namespace {
// What is kept of owner's earlier orders that bears on a press of the
// purchase with mark (DoubtOutcomes): an unread placed order of it, whether
// one nothing could prove may have been of it, and whether one nothing
// could prove holds balance orders. Keychain failures pass on.
struct KeptOrders {
    std::optional<DoubtOutcome> placed;
    bool mayHaveCharged = false;
    bool holds = false;
};
KeptOrders keptOrders(const QString &owner, const QString &mark)
{
    KeptOrders out;
    out.placed = DoubtOutcomes::placedOrder(owner, mark);
    out.holds = DoubtOutcomes::holdsOrders(owner);
    out.mayHaveCharged = out.holds && DoubtOutcomes::mayHaveCharged(owner, mark);
    return out;
}

// What the outcomes sheet says of a press that sent nothing: that an
// earlier order nothing could prove may have been of this purchase and
// charged, where one kept may have been; else that the same item quoted at
// another price was bought (sameItem); else that nothing went for it.
SubmissionsInDoubt::PressLine pressLine(const KeptOrders &kept, bool sameItem)
{
    if (kept.mayHaveCharged)
        return SubmissionsInDoubt::PressLine::MayBeCharged;
    return sameItem ? SubmissionsInDoubt::PressLine::SameItemPlaced : SubmissionsInDoubt::PressLine::NothingSent;
}

QCoro::Task<Checkout::Result> tellPlacedEarlier(WalletStore *store, QString mark, DoubtOutcome placed);

// What the earlier orders a press found settled (itself, or the background
// round it waited for) decide for it, once told
// (SubmissionsInDoubt::tell). last: settled by the press itself (the round's
// is followed by the press's own settling when it decides nothing). Returns
// none when the press goes on to order; throws the press's failure.
//   - this purchase placed: shown (EarlierShown);
//   - this purchase proved made, its outcome not kept: the press says that
//     it went through (earlierPlacedFailure), the purchase is closed;
//   - this purchase still in doubt (or proved never made, not kept): the
//     in-doubt failure (or the unchecked one), after what was placed of
//     others is told;
//   - this purchase's earlier order placed and unread: it is told
//     (tellPlacedEarlier);
//   - another purchase placed: nothing goes for this one (NothingSent), and
//     the outcomes sheet says so: the same item quoted at another price was
//     bought, or nothing went for it, or, when an order nothing could prove
//     may have been of it, that that one may have been charged;
//   - others still in doubt: nothing goes, the failure names them;
//   - an order nothing could prove is kept (DoubtOutcomes::holdsOrders):
//     it is told first, and nothing goes.
QCoro::Task<std::optional<Checkout::Result>> afterEarlierOrders(WalletStore *store, QString owner, QString mark,
                                                                std::optional<QString> item, OrdersInDoubt::Settled settled,
                                                                bool last)
{
    QPointer<WalletStore> self(store);
    const SubmissionsInDoubt::Told told = co_await SubmissionsInDoubt::tell(store, settled, mark);
    if (!self)
        co_return Checkout::Result::NothingSent;
    if (told.samePlaced) {
        co_await SubmissionsInDoubt::tellOutcomes(store);
        co_return Checkout::Result::EarlierShown;
    }
    if (settled.inDoubt())
        SubmissionsInDoubt::watch(store);
    // This purchase's own earlier order went through: never "nothing went".
    if (settled.unkeptPlaced(mark)) {
        const std::exception_ptr failure = OrdersInDoubt::earlierPlacedFailure();
        if (told.otherPlaced)
            co_await SubmissionsInDoubt::tellOutcomes(store);
        std::rethrow_exception(failure);
    }
    if (!told.otherPlaced && !last)
        co_return std::nullopt;
    // This purchase's own earlier order is still in doubt.
    const OrdersInDoubt::Unsettled *left = settled.leftOf(mark);
    const OrdersInDoubt::Unkept *unkept = settled.unkeptOf(mark);
    if (left || unkept) {
        const std::exception_ptr failure
            = left ? OrdersInDoubt::inDoubtFailure(left->answer, left->route) : OrdersInDoubt::uncheckedFailure(unkept->keychain);
        if (told.otherPlaced)
            co_await SubmissionsInDoubt::tellOutcomes(store);
        std::rethrow_exception(failure);
    }
    std::optional<KeptOrders> kept;
    std::exception_ptr unchecked;
    try {
        kept = keptOrders(owner, mark);
    } catch (...) {
        unchecked = std::current_exception();
    }
    if (unchecked)
        std::rethrow_exception(OrdersInDoubt::uncheckedFailure(unchecked));
    if (kept->placed) {
        const Checkout::Result shown = co_await tellPlacedEarlier(store, mark, *kept->placed);
        co_return shown;
    }
    if (told.otherPlaced) {
        co_await SubmissionsInDoubt::tellOutcomes(store, pressLine(*kept, settled.placedOfItem(item, mark)));
        co_return Checkout::Result::NothingSent;
    }
    if (!settled.left.isEmpty())
        std::rethrow_exception(OrdersInDoubt::inDoubtFailure(settled, mark));
    if (!settled.unkept.isEmpty())
        std::rethrow_exception(OrdersInDoubt::uncheckedFailure(settled.unkept.first().keychain));
    // Nothing can prove any more what became of an earlier order: the
    // customer hears it before anything else is bought.
    if (kept->holds) {
        co_await SubmissionsInDoubt::tellOutcomes(store, pressLine(*kept, false));
        co_return Checkout::Result::NothingSent;
    }
    // All proven never made: the new order goes, and what became of the
    // earlier ones is told once it is placed.
    co_return std::nullopt;
}

// The operation a kept outcome names, from the state or the service; none
// when it cannot be read now.
QCoro::Task<std::optional<WalletOperation>> operationOf(WalletStore *store, QString id)
{
    for (const WalletOperation &operation : store->snapshot().transactions) {
        if (operation.id == id)
            co_return operation;
    }
    const QString path = WalletPaths::order(id);
    const QString method = u"GET"_s;
    std::optional<WalletOperation> operation;
    try {
        operation = co_await store->request<WalletOperation>(path, method);
    } catch (...) {
        logFailure(lcWalletMoney, "the order of an unread outcome could not be read", std::current_exception());
    }
    co_return operation;
}

// This purchase's earlier order was placed, and the customer has not read
// it yet (whatever kept it unread: a press that failed first, a lock, an
// account change): the press tells it as if it had just found it
// (SubmissionsInDoubt::tell: its operation opens in place, else the
// outcomes sheet tells it), and nothing goes. The press after it is read
// buys again.
QCoro::Task<Checkout::Result> tellPlacedEarlier(WalletStore *store, QString mark, DoubtOutcome placed)
{
    QPointer<WalletStore> self(store);
    OrdersInDoubt::Answered answered;
    answered.intent.key = placed.key;
    answered.intent.purchase = mark;
    answered.intent.owner = placed.owner;
    answered.proof = WalletFailure::Proof::Made;
    if (placed.operation) {
        const std::optional<WalletOperation> operation = co_await operationOf(store, *placed.operation);
        if (!self)
            co_return Checkout::Result::NothingSent;
        answered.operation = operation;
    }
    OrdersInDoubt::Settled settled;
    settled.owner = placed.owner;
    settled.answered.append(answered);
    co_await SubmissionsInDoubt::tell(store, settled, mark);
    if (self)
        co_await SubmissionsInDoubt::tellOutcomes(store);
    co_return Checkout::Result::EarlierShown;
}

// Before a balance order of owner goes: every other of the account in doubt
// is sent again first, as it was first sent, and only its answer and what
// is kept of the earlier orders decide (afterEarlierOrders); while one
// stays in doubt, nothing goes. What a round of another account learnt is
// that account's. While what is kept of the earlier orders cannot be read,
// nothing goes either (OrdersInDoubt::uncheckedFailure). Returns none when
// the order may go.
QCoro::Task<std::optional<Checkout::Result>> beforeBalanceOrder(WalletStore *store, QString owner, QString mark, QString item,
                                                                std::optional<OrdersInDoubt::Settled> round)
{
    QPointer<WalletStore> self(store);
    if (round && round->owner == owner) {
        const std::optional<Checkout::Result> early = co_await afterEarlierOrders(store, owner, mark, item, *round, false);
        if (!self)
            co_return Checkout::Result::NothingSent;
        if (early)
            co_return early;
    }
    std::optional<OrdersInDoubt::Settled> settled;
    std::exception_ptr unchecked;
    try {
        settled = co_await OrdersInDoubt::settle(store, owner);
    } catch (...) {
        unchecked = std::current_exception();
    }
    if (unchecked)
        std::rethrow_exception(OrdersInDoubt::uncheckedFailure(unchecked));
    if (!self)
        co_return Checkout::Result::NothingSent;
    // What came back is kept for the account that sent it.
    if (settled->accountChanged)
        throw CancelledError();
    const std::optional<Checkout::Result> decided = co_await afterEarlierOrders(store, owner, mark, item, *settled, true);
    co_return decided;
}

// Whether the intents keep owner's balance order of the purchase mark, in
// doubt or placed (its outcome may not be read yet).
bool balanceOrderOnRecord(const QMap<QString, PaymentIntent> &intents, const QString &owner, const QString &mark)
{
    return std::any_of(intents.cbegin(), intents.cend(), [&](const PaymentIntent &intent) {
        return intent.purchase == mark && intent.owner.value_or(owner) == owner;
    });
}

// Whether owner's balance order of the purchase mark was placed and its
// outcome is not read yet. An outcomes item that does not read holds no
// order paid otherwise unless the intents keep a balance order of this
// purchase (onRecord): then nothing is checked, and nothing goes
// (OrdersInDoubt::uncheckedFailure).
bool placedUnread(const QString &owner, const QString &mark, bool onRecord)
{
    std::exception_ptr failure;
    try {
        return DoubtOutcomes::placedOrder(owner, mark).has_value();
    } catch (...) {
        failure = std::current_exception();
    }
    if (onRecord)
        std::rethrow_exception(OrdersInDoubt::uncheckedFailure(failure));
    logFailure(lcWalletMoney, "the outcomes could not be read before an order paid otherwise", failure);
    return false;
}

// What is kept of the earlier attempts, read (an unreadable item is set
// aside by its first reader) and tidied. For a balance order a keychain
// failure here means that the earlier orders cannot be checked: nothing
// goes.
PaymentIntent::Book readIntents(const QString &owner, bool balance)
{
    std::exception_ptr failure;
    try {
        PaymentIntent::Book book = PaymentIntent::read(owner);
        PaymentIntent::prune(owner, ReplayWindow::now());
        return book;
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(balance ? OrdersInDoubt::uncheckedFailure(failure) : failure);
}

QCoro::Task<Checkout::Result> placeOrder(WalletStore *store, QString route, QJsonObject fields, QJsonObject balancePurchase,
                                         QJsonObject about, QJsonObject sameAsBalance, std::optional<OrdersInDoubt::Settled> round)
{
    if (!store->paymentsAvailable())
        throw WalletClientError::message(paymentsUnavailable());
    QPointer<WalletStore> self(store);

    QJsonObject body = fields;
    body.insert(u"email"_s, store->email());
    const QString owner = store->user() ? store->user()->id : u"local"_s;
    const QString fingerprint = PaymentIntent::fingerprint(route, body, owner);
    const bool balance = !balancePurchase.isEmpty();
    // Paid otherwise, the same purchase as a balance order known made
    // whose outcome is not kept yet: it would be bought twice.
    if (!balance && !sameAsBalance.isEmpty()
        && OrdersInDoubt::provedMade(store, owner, PaymentIntent::purchaseMark(route, sameAsBalance, owner)))
        std::rethrow_exception(OrdersInDoubt::earlierPlacedFailure());
    const std::optional<QString> mark
        = balance ? std::optional(PaymentIntent::purchaseMark(route, balancePurchase, owner)) : std::nullopt;
    const std::optional<QString> item
        = balance ? std::optional(PaymentIntent::itemMark(route, balancePurchase, owner)) : std::nullopt;
    // An unreadable item is set aside by its first reader: a purchase it may
    // have held an attempt for is stopped once, so the customer looks before
    // buying again (a balance order it may have held is told as damaged,
    // below, first).
    const PaymentIntent::Book stored = readIntents(owner, balance);
    if (!balance && stored.couldHold(fingerprint))
        throw WalletClientError::message(unfinishedAttempt());
    // Paid otherwise, the same purchase as a balance order still in doubt
    // (what a resend proved is forgotten with the run that learnt it) or
    // placed and not read yet: it is settled and decided as a balance press
    // of it would be, and only what that proves lets this one go.
    if (!balance && !sameAsBalance.isEmpty()) {
        const QString same = PaymentIntent::purchaseMark(route, sameAsBalance, owner);
        if (OrdersInDoubt::anyOf(stored.intents, owner, same)
            || placedUnread(owner, same, balanceOrderOnRecord(stored.intents, owner, same))) {
            const std::optional<Checkout::Result> early = co_await beforeBalanceOrder(
                store, owner, same, PaymentIntent::itemMark(route, sameAsBalance, owner), std::move(round));
            if (!self)
                co_return Checkout::Result::NothingSent;
            if (early)
                co_return *early;
        }
    }

    if (balance) {
        const std::optional<Checkout::Result> early = co_await beforeBalanceOrder(store, owner, *mark, *item, std::move(round));
        if (!self)
            co_return Checkout::Result::NothingSent;
        if (early)
            co_return *early;
        if (stored.couldHold(fingerprint))
            throw WalletClientError::message(unfinishedAttempt());
    }

    const QMap<QString, PaymentIntent> intents = PaymentIntent::read(owner).intents;

    // The operation to show instead of ordering again, when one is open.
    std::optional<WalletOperation> open;

    // An intent kept before the pay currency was part of the purchase.
    const QJsonValue payCurrency = body.value(u"payCurrency"_s);
    if (payCurrency.isString() && !intents.contains(fingerprint)) {
        QJsonObject withoutCurrency = body;
        withoutCurrency.remove(u"payCurrency"_s);
        const QString older = PaymentIntent::fingerprint(route, withoutCurrency, owner);
        if (stored.couldHold(older))
            throw WalletClientError::message(unfinishedAttempt());
        if (intents.contains(older)) {
            const PaymentIntent intent = intents.value(older);
            // Never answered, and it cannot be sent again in the new shape:
            // said once, then the purchase is free.
            if (!intent.operation)
                letGo(older, owner, unfinishedAttempt());
            const WalletOperation earlier = co_await earlierOrder(store, older, owner, *intent.operation);
            if (!self)
                co_return Checkout::Result::NothingSent;
            if (!settled(earlier.status) && (!earlier.crypto || earlier.crypto->currency == payCurrency.toString()))
                open = earlier;
        }
    }

    bool reuse = false;
    QString key;
    std::optional<QString> payload;
    std::optional<double> madeAt;
    std::optional<double> serviceMadeAt;
    if (!open && intents.contains(fingerprint)) {
        PaymentIntent intent = intents.value(fingerprint);
        bool restart = false;
        // Placed, but its answer did not say which operation it is. Paid
        // from the balance, it is told and kept no body; paid otherwise,
        // nothing has moved until its link is paid: asked about again while
        // the service replays its answer, else a new order is made.
        if (intent.placedUnread()) {
            const std::optional<QJsonObject> first = intent.firstBody();
            if (!first)
                throw WalletClientError::message(placedUnreadText());
            if (intent.at && ReplayWindow::endedNow(*intent.at, intent.seen, intent.serviceAt) != ReplayWindow::Ended::No) {
                restart = true;
            } else {
                // The service replays its answer; the intent records the
                // operation when it reads now.
                const WalletFailure::Sending sending = WalletFailure::Sending::Again;
                const OrdersInDoubt::Sent again = co_await OrdersInDoubt::send(store, route, fingerprint, intent, *first, sending);
                if (!self)
                    co_return Checkout::Result::NothingSent;
                if (!again.operation)
                    throw WalletClientError::message(Checkout::createdUnreadText());
                intent.operation = again.operation->id;
            }
        }
        if (restart) {
            // A new key, below.
        } else if (intent.operation) {
            for (const WalletOperation &operation : store->snapshot().transactions) {
                if (operation.id == *intent.operation) {
                    restart = settled(operation.status);
                    break;
                }
            }
            if (!restart) {
                const WalletOperation earlier = co_await earlierOrder(store, fingerprint, owner, *intent.operation);
                if (!self)
                    co_return Checkout::Result::NothingSent;
                if (settled(earlier.status))
                    restart = true;
                else
                    open = earlier;
            }
        } else {
            // Sent before, but no answer was recorded: the same key, and the
            // body of the first attempt. A kept body that no longer reads
            // cannot be sent again as it was: said once, then let go.
            if (intent.payload && !intent.firstBody())
                letGo(fingerprint, owner, unfinishedAttempt());
            reuse = true;
            key = intent.key;
            madeAt = intent.at;
            serviceMadeAt = intent.serviceAt;
            if (const std::optional<QJsonObject> first = intent.firstBody()) {
                body = *first;
                payload = intent.payload;
            }
        }
    }

    if (!open) {
        if (!reuse)
            key = newIdempotencyKey();
        if (!payload)
            payload = QString::fromUtf8(Json::write(body));
        // Every write re-reads the map and changes only this purchase's
        // entry: the suspensions below may see other purchases write theirs.
        PaymentIntent prepared(key, std::nullopt, payload, mark);
        prepared.item = item;
        prepared.route = route;
        prepared.owner = owner;
        prepared.at = madeAt ? madeAt : std::optional(ReplayWindow::now());
        prepared.serviceAt = madeAt ? serviceMadeAt : ServiceTime::now();
        if (!about.isEmpty())
            prepared.about = about;
        PaymentIntent::put(fingerprint, prepared);

        // A fresh key never left before: any refusal in 4xx is the
        // service's answer to this order, shown as it is. A key sent before
        // is settled only by a proof (WalletFailure::proof).
        const WalletFailure::Sending sending = reuse ? WalletFailure::Sending::Again : WalletFailure::Sending::First;
        const OrdersInDoubt::Sent sent = co_await OrdersInDoubt::send(store, route, fingerprint, prepared, body, sending);
        if (!self)
            co_return Checkout::Result::NothingSent;
        if (sent.proof == WalletFailure::Proof::InDoubt && balance) {
            SubmissionsInDoubt::watch(store);
            std::rethrow_exception(OrdersInDoubt::inDoubtFailure(sent.failure, route));
        }
        if (sent.failure && sent.proof != WalletFailure::Proof::Made)
            std::rethrow_exception(sent.failure);
        std::optional<WalletOperation> placed = sent.operation;
        std::exception_ptr recordFailure = sent.recordFailure;
        if (!placed && !balance && !recordFailure) {
            // Not paid from the balance: no money has moved until its link
            // is paid. Asked again under its key, the service replays its
            // answer, and its payment sheet opens.
            const WalletFailure::Sending again = WalletFailure::Sending::Again;
            const OrdersInDoubt::Sent replayed = co_await OrdersInDoubt::send(store, route, fingerprint, prepared, body, again);
            if (!self)
                co_return Checkout::Result::Placed;
            placed = replayed.operation;
            recordFailure = replayed.recordFailure;
        }
        if (placed) {
            co_await Checkout::show(store, *placed, false, recordFailure);
        } else if (balance) {
            // Paid from the balance, its answer did not read: its outcome
            // was kept (OrdersInDoubt::send), and the outcomes sheet says
            // so, after a refresh that brings it into the history.
        } else {
            co_await tellCreatedUnread(store, recordFailure);
            // What a round this press waited for learnt is told with it.
            if (self)
                co_await SubmissionsInDoubt::tellOutcomes(store);
            co_return Checkout::Result::Placed;
        }
        if (self)
            co_await SubmissionsInDoubt::tellOutcomes(store);
        co_return Checkout::Result::Placed;
    }
    co_await Checkout::show(store, *open, false, std::exception_ptr());
    if (self)
        co_await SubmissionsInDoubt::tellOutcomes(store);
    co_return Checkout::Result::Placed;
}

// Created, not paid from the balance, and its answer does not read: the
// customer is told where it is, after a refresh that brings it into the
// history. The checkout itself has succeeded.
QCoro::Task<void> tellCreatedUnread(WalletStore *store, std::exception_ptr recordFailure)
{
    QPointer<WalletStore> self(store);
    store->setShowDeposit(false);
    try {
        co_await store->refresh();
    } catch (...) {
        logFailure(lcWalletMoney, "the refresh after an order whose answer did not read", std::current_exception());
    }
    if (self)
        store->setError(recordFailure ? WalletFailure::of(recordFailure).shownText() : Checkout::createdUnreadText());
}
} // namespace

// The service has accepted the order (or an earlier one is open): its
// payment sheet opens, then the state is refreshed. What fails from here on
// is a local step after a success, reported apart; the checkout itself has
// succeeded and its caller closes its sheet.
QCoro::Task<void> Checkout::show(WalletStore *store, WalletOperation operation, bool placedEarlier, std::exception_ptr localFailure)
{
    QPointer<WalletStore> self(store);
    store->setShowDeposit(false);
    // A state read asked before it changes nothing of what it shows.
    store->localActions().acted(operation);
    store->setPayment(operation);
    if (placedEarlier)
        store->setToast(Checkout::placedEarlierText());
    std::exception_ptr refreshFailure;
    try {
        co_await store->refresh();
    } catch (...) {
        refreshFailure = std::current_exception();
    }
    if (!self)
        co_return;
    // The order exists but is not recorded: the keychain's own text (a
    // retry sends the same key, and the service answers with this order).
    if (localFailure) {
        store->setError(WalletFailure::of(localFailure).shownText());
        co_return;
    }
    const WalletFailure what = WalletFailure::of(refreshFailure);
    if (what.kind == WalletFailure::Kind::None || what.isCancellation())
        co_return;
    what.log(lcWalletMoney, "the refresh after an order failed");
    store->setError(Checkout::refreshFailedText());
}
