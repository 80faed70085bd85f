/*
 * Turns one wallet operation into the texts, flags and lists a QML payment card binds to. Getters
 * look the operation up anew through operation() and shape it with PaymentRules or
 * TransactionSteps, so a read reflects the store at that moment. Store signals, language changes
 * and two timers that renew themselves all end in the one changed() signal, which makes QML read
 * the properties again. Actions leave through the store, and OrderCancellation::held() holds back
 * both paying and cancelling. Until setOperationID() has named an operation, the operation getters
 * give their empty answers.
 */
#include "features/steam/PaymentSheetModel.h"

#include "features/money/Checkout.h"
#include "features/money/SubmissionsInDoubt.h"
#include "features/payment/TransactionSteps.h"
#include "features/steam/OrderCancellation.h"
#include "features/steam/PaymentRules.h"
#include "localization/L.h"
#include "localization/WalletLanguage.h"
#include "localization/WalletLocalization.h"
#include "localization/WalletStrings.h"
#include "model/WalletFormat.h"
#include "model/WalletPaymentLink.h"
#include "platform/Clock.h"
#include "store/WalletStore.h"
#include "ui/kit/WalletSheets.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

#include <QQuickItem>

using namespace Qt::StringLiterals;


// QML creates the element with no store to hand over, so the store current at that moment is taken
// and kept for the model's life.
PaymentSheetModel::PaymentSheetModel(QObject *parent)
    : PaymentSheetModel(WalletStore::current(), parent)
{
}

// A null store is allowed: operation() then finds nothing, and only the language signal and the
// delay timer still emit changed().
PaymentSheetModel::PaymentSheetModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Texts are translated when a getter is read, so a new language needs nothing more than a
    // fresh read.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &PaymentSheetModel::changed);
    if (m_store) {
        connect(m_store, &WalletStore::snapshotChanged, this, &PaymentSheetModel::changed);
        connect(m_store, &WalletStore::paymentChanged, this, &PaymentSheetModel::changed);
        connect(m_store, &WalletStore::busyChanged, this, &PaymentSheetModel::changed);
        connect(m_store, &WalletStore::sessionStateChanged, this, &PaymentSheetModel::changed);
        // outcomeNotice() asks SubmissionsInDoubt, so a change there has to reach changed() as
        // well as the store's own signals.
        if (SubmissionsInDoubt *settler = SubmissionsInDoubt::of(m_store))
            connect(settler, &SubmissionsInDoubt::inPlaceChanged, this, &PaymentSheetModel::changed);
        // An outcome that comes to the sheet was not seen yet: "Готово"
        // waits the pause again.
        connect(this, &PaymentSheetModel::changed, this, [this] {
            // This runs on each changed(), which comes every second while the queue card shows.
            // Comparing with m_told rearms the pause only when the notice goes from absent to
            // present. Without it, each tick would start the pause again and "Готово" could stay
            // blocked. A notice that goes away and comes back rearms once more.
            const bool told = !outcomeNotice().isEmpty();
            if (told && !m_told)
                WalletSheets::instance().rearm(m_card);
            m_told = told;
        });
    }
    // Both times are set before the first tick, so a getter read straight away does not count from
    // zero.
    m_now = m_delayNow = Clock::instance().wallSeconds();
    m_tick = Clock::instance().schedule(1000, this, [this] { tick(); });
    m_delayTick = Clock::instance().schedule(15000, this, [this] { delayTick(); });
}

PaymentSheetModel::~PaymentSheetModel()
{
    // The pending callbacks capture this. The ids are those of the latest run, because tick() and
    // delayTick() overwrite them each time they schedule the next.
    Clock::instance().cancel(m_tick);
    Clock::instance().cancel(m_delayTick);
}

// Moves the queue clock and books the next second. m_now advances even while no queue card shows,
// so a countdown that appears later starts from the right time; only the signal is held back,
// which spares the card a full reread every second.
void PaymentSheetModel::tick()
{
    m_now = Clock::instance().wallSeconds();
    m_tick = Clock::instance().schedule(1000, this, [this] { tick(); });
    // Only the queue card moves every second.
    if (showQueue())
        Q_EMIT changed();
}

// Emits without a condition, because a delay notice can fall due through time alone, with no store
// signal to announce it.
void PaymentSheetModel::delayTick()
{
    m_delayNow = Clock::instance().wallSeconds();
    m_delayTick = Clock::instance().schedule(15000, this, [this] { delayTick(); });
    Q_EMIT changed();
}

void PaymentSheetModel::setOperationID(const QString &id)
{
    // A sheet that closes keeps showing its operation while it fades out.
    if (id.isEmpty() || id == m_operationID)
        return;
    // The refusal belonged to the previous operation and must not show as a warning on this one.
    // Both times are refreshed too, since m_delayNow may be up to 15 seconds old.
    m_operationID = id;
    m_cancelRefused = false;
    m_now = m_delayNow = Clock::instance().wallSeconds();
    Q_EMIT changed();
}

// Searches by id on each call and returns a copy, so a caller's value stays whole when the store
// replaces its snapshot. An empty id, a destroyed store (m_store is a QPointer) or an unknown id
// gives nullopt, which callers must handle.
std::optional<WalletOperation> PaymentSheetModel::operation() const
{
    if (!m_store || m_operationID.isEmpty())
        return std::nullopt;
    for (const WalletOperation &op : m_store->snapshot().transactions) {
        if (op.id == m_operationID)
            return op;
    }
    // Reached only when the snapshot lacks the id, so the snapshot's copy wins when both have it.
    const std::optional<WalletOperation> shown = m_store->payment();
    if (shown && shown->id == m_operationID)
        return shown;
    return std::nullopt;
}

bool PaymentSheetModel::available() const
{
    const auto op = operation();
    return op && op->mode == u"live"_s;
}

bool PaymentSheetModel::busy() const
{
    return m_store && m_store->busy();
}

QString PaymentSheetModel::title() const
{
    const auto op = operation();
    return op ? op->title() : QString();
}

QString PaymentSheetModel::statusText() const
{
    const auto op = operation();
    return op ? op->statusText() : QString();
}

QString PaymentSheetModel::statusSymbol() const
{
    const auto op = operation();
    return op ? op->statusSymbol() : QString();
}

// Blue is the fallback for each other status and also for a missing operation.
QString PaymentSheetModel::statusTone() const
{
    const auto op = operation();
    if (op && op->status == u"COMPLETED"_s)
        return u"green"_s;
    if (op && op->status == u"MANUAL_REVIEW"_s)
        return u"orange"_s;
    return u"blue"_s;
}

QString PaymentSheetModel::loginLine() const
{
    const auto op = operation();
    return op && !op->login.isEmpty() ? u"Steam · "_s + op->login : QString();
}

QString PaymentSheetModel::amountText() const
{
    const auto op = operation();
    return op ? PaymentRules::amountText(*op) : QString();
}

QStringList PaymentSheetModel::breakdownLines() const
{
    QStringList out;
    if (const auto op = operation()) {
        for (const BreakdownRow &row : op->depositBreakdown())
            out.append(row.title + u": "_s + row.value);
    }
    return out;
}

QString PaymentSheetModel::chargeLine() const
{
    const auto op = operation();
    return op ? PaymentRules::chargeLine(*op) : QString();
}

bool PaymentSheetModel::showStages() const
{
    const auto op = operation();
    return op && op->showsPaymentStages();
}

// Gives four rows even without an operation, when the reached stage counts as 0. A done or current
// stage is active; one still ahead keeps the plain circle set as the default.
QVariantList PaymentSheetModel::stages() const
{
    QVariantList out;
    const auto op = operation();
    const int reached = op ? PaymentRules::stageReached(op->status) : 0;
    for (int i = 0; i < 4; ++i) {
        const PaymentRules::StageLook look = PaymentRules::stageLook(i, reached);
        QString symbol = u"circle"_s;
        if (look == PaymentRules::StageLook::Done)
            symbol = u"checkmark.circle.fill"_s;
        else if (look == PaymentRules::StageLook::Current)
            symbol = u"circle.inset.filled"_s;
        out.append(QVariantMap{{u"title"_s, PaymentRules::stageTitle(i)},
                               {u"symbol"_s, symbol},
                               {u"active"_s, look != PaymentRules::StageLook::Ahead},
                               {u"reading"_s, PaymentRules::stageReading(look)}});
    }
    return out;
}

// A queued operation is left out because showQueue() presents it instead; the two are never true
// together for the same operation.
bool PaymentSheetModel::showProgress() const
{
    const auto op = operation();
    return op && op->activity && !op->isQueued();
}

QVariantList PaymentSheetModel::steps() const
{
    const auto op = operation();
    return op && op->activity ? TransactionSteps::stepList(*op->activity) : QVariantList();
}

QString PaymentSheetModel::activityMessage() const
{
    const auto op = operation();
    return op && op->activity ? TransactionSteps::activityMessage(op->activity->code) : QString();
}

bool PaymentSheetModel::activityFailed() const
{
    const auto op = operation();
    return op && op->activity && TransactionSteps::failed(*op->activity);
}

QString PaymentSheetModel::checkedText() const
{
    const auto op = operation();
    return op && op->activity ? TransactionSteps::checkedText(*op->activity) : QString();
}

// Decides whether paying is offered at all, and open() relies on it too. The operation must await
// payment, the store must have payments available and no cancellation may be held. Crypto details
// win over a link when an operation has both.
QString PaymentSheetModel::paymentForm() const
{
    const auto op = operation();
    if (!op || !m_store || !m_store->paymentsAvailable() || !PaymentRules::awaitingPayment(*op)
        || OrderCancellation::held(m_store, op->id))
        return {};
    if (op->crypto)
        return u"crypto"_s;
    return op->paymentURL.isEmpty() ? QString() : u"link"_s;
}

// Only builds the content of the code; whether payment is on offer is for paymentForm() to say.
// For crypto it is the bare address, without the amount.
QString PaymentSheetModel::qrText() const
{
    const auto op = operation();
    if (!op || !m_store)
        return {};
    if (op->crypto)
        return op->crypto->address;
    // A link that WalletPaymentLink does not turn into a URL gives an empty text, and so no code.
    // FullyEncoded keeps special characters percent-encoded in what the code holds.
    const std::optional<QUrl> url = WalletPaymentLink::url(op->paymentURL, m_store->endpoint(), m_store->snapshot().mode,
                                                           WalletLanguages::current());
    return url ? url->toString(QUrl::FullyEncoded) : QString();
}

QString PaymentSheetModel::cryptoTitle() const
{
    const auto op = operation();
    return op && op->crypto ? op->crypto->name + u" · "_s + op->crypto->network : QString();
}

QString PaymentSheetModel::cryptoAmount() const
{
    const auto op = operation();
    return op && op->crypto ? op->crypto->amount + u' ' + op->crypto->currency.toUpper() : QString();
}

QString PaymentSheetModel::cryptoAddress() const
{
    const auto op = operation();
    return op && op->crypto ? op->crypto->address : QString();
}

// The service's note gives way to the activity block and to the queue card, so it shows only when
// neither applies.
QString PaymentSheetModel::serviceNote() const
{
    const auto op = operation();
    if (!op || op->note.isEmpty() || op->activity || op->isQueued())
        return {};
    return WalletStrings::customerMessage(op->note, WalletLanguages::current());
}

bool PaymentSheetModel::showQueue() const
{
    const auto op = operation();
    return op && op->isQueued();
}

// A missing position reads as "Уточняем"; a position of 3 reads "#3".
QString PaymentSheetModel::queuePlace() const
{
    const auto op = operation();
    if (!op || !op->queuePosition)
        return L("Уточняем");
    return u"#"_s + QString::number(*op->queuePosition);
}

// Counts from m_now, which tick() moves each second. With 1 second left the countdown still shows;
// at 0 it turns empty, and queueText() switches to its longer-wait text on the same read.
QString PaymentSheetModel::queueCountdown() const
{
    const auto op = operation();
    const std::optional<int> left = op ? PaymentRules::queueRemaining(op->paidAt, m_now) : std::nullopt;
    return left && *left >= 1 ? PaymentRules::countdown(*left) : QString();
}

// Only a remaining time of exactly 0 selects the longer-wait text. When no remaining time can be
// told, the usual text stays.
QString PaymentSheetModel::queueText() const
{
    const auto op = operation();
    const std::optional<int> left = op ? PaymentRules::queueRemaining(op->paidAt, m_now) : std::nullopt;
    if (left && *left == 0)
        return L("Нужно чуть больше времени. Заказ остаётся в очереди. Мы сообщим о результате, как только он будет готов.");
    return L("Обычно ожидание занимает до 10 минут. Это ориентир, а не гарантированный срок. Повторно платить не нужно.");
}

// Uses m_delayNow, not m_now, as delaySupport() does, so the text and its support link are judged
// at the same moment.
QString PaymentSheetModel::delayText() const
{
    const auto op = operation();
    return op ? PaymentRules::delayNotice(*op, m_delayNow).text : QString();
}

bool PaymentSheetModel::delaySupport() const
{
    const auto op = operation();
    return op && PaymentRules::delayNotice(*op, m_delayNow).supportLink;
}

QString PaymentSheetModel::cancellationNote() const
{
    const auto op = operation();
    const std::optional<QString> note = op ? PaymentRules::cancellationStateNote(*op) : std::nullopt;
    return note ? L(*note) : QString();
}

// The refusal flag stays set, but the warning hides by itself once the operation becomes
// cancellable or closed.
QString PaymentSheetModel::refusedWarning() const
{
    const auto op = operation();
    if (!op || !m_cancelRefused || PaymentRules::cancellable(*op) || PaymentRules::closed(*op))
        return {};
    return PaymentRules::refusedWarning(*op);
}

// Does not ask whether the operation is cancellable: the button stays, and cancel() answers with
// the warning when it is not.
bool PaymentSheetModel::showCancel() const
{
    const auto op = operation();
    return op && !PaymentRules::closed(*op) && !OrderCancellation::held(m_store, op->id);
}

QString PaymentSheetModel::reference() const
{
    const auto op = operation();
    return op ? op->id : QString();
}

QString PaymentSheetModel::dateText() const
{
    const auto op = operation();
    return op ? WalletFormat::date(op->created) : QString();
}

bool PaymentSheetModel::showDelivery() const
{
    const auto op = operation();
    return op && op->kind == u"catalog"_s && op->status == u"COMPLETED"_s;
}

QString PaymentSheetModel::outcomeNotice() const
{
    return m_store && SubmissionsInDoubt::tellsInPlace(m_store, m_operationID) ? L(Checkout::placedEarlierText()) : QString();
}

QObject *PaymentSheetModel::cardObject() const
{
    return m_card;
}

void PaymentSheetModel::setCard(QObject *card)
{
    // An object that is not a QQuickItem casts to null and so clears the card. The QPointer also
    // empties itself when the item is destroyed.
    auto *item = qobject_cast<QQuickItem *>(card);
    if (m_card == item)
        return;
    m_card = item;
    Q_EMIT cardChanged();
}

bool PaymentSheetModel::acknowledge()
{
    if (!m_store)
        return true;
    // The card's visibility matters only while an outcome is told here; with nothing to tell, the
    // sheet may close at once.
    if (SubmissionsInDoubt::tellsInPlace(m_store, m_operationID) && !WalletSheets::instance().isSeen(m_card))
        return false;
    SubmissionsInDoubt::acknowledged(m_store, m_operationID);
    return true;
}

void PaymentSheetModel::open()
{
    // Never the link of an order whose cancellation may have been made, nor
    // of one no longer awaiting payment (cancelled, paid): only what the
    // sheet offers opens.
    if (const auto op = operation(); op && m_store && !paymentForm().isEmpty())
        m_store->openPayment(*op);
}

void PaymentSheetModel::refresh()
{
    const auto op = operation();
    if (!op || !m_store)
        return;
    WalletStore *store = m_store;
    // The task works on its own copy, so a snapshot or operation change meanwhile does not alter
    // which order is refreshed.
    const WalletOperation copy = *op;
    store->perform([store, copy] { return OrderCancellation::refresh(store, copy); });
}

// Has three ends: a held order is left alone, one that is not cancellable raises the warning, and
// the rest ask for confirmation. Nothing is sent before the customer confirms.
void PaymentSheetModel::cancel()
{
    const auto op = operation();
    if (!op || !m_store)
        return;
    if (OrderCancellation::held(m_store, op->id))
        return;
    if (!PaymentRules::cancellable(*op)) {
        m_cancelRefused = true;
        Q_EMIT changed();
        return;
    }
    // The confirmation may be answered much later, when the store is gone or the sheet shows
    // another operation. The guarded pointer covers the first case, and the copy below keeps the
    // order the question was about.
    QPointer<WalletStore> store = m_store;
    const WalletOperation copy = *op;
    // An unset canCancelQueued counts as false and gives the text for an order not yet paid.
    const QString message = copy.canCancelQueued.value_or(false)
        ? Lraw("После отмены ожидания средства вернутся в Dodazu. Если заказ уже передан в исполнение, отмена недоступна.")
        : Lraw("Не оплачивайте этот заказ. Сначала проверим платёж: если он уже прошёл, отмена не выполнится.");
    m_store->setConfirmation(WalletConfirmation::make(Lraw("Отменить заказ?"), message, Lraw("Отменить заказ"), true,
                                                      [store, copy] {
                                                          if (store)
                                                              store->perform([store, copy] {
                                                                  return OrderCancellation::cancel(store, copy);
                                                              });
                                                      }));
}

// Without crypto details the address is empty, and the clipboard keeps what it had.
void PaymentSheetModel::copyAddress()
{
    const QString address = cryptoAddress();
    if (address.isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(address);
}

// Needs only the id, so support can be reached even when operation() finds nothing.
void PaymentSheetModel::openSupport()
{
    if (!m_operationID.isEmpty())
        QDesktopServices::openUrl(WalletSupport::transactionURL(m_operationID));
}
