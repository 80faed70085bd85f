/*
 * Lists what became of the signed-in account's doubtful submissions as rows for a QML sheet, and
 * lets them go once the customer has read them. reload() copies the outcomes and their owner out
 * of SubmissionsInDoubt, and rows() turns that copy into texts on each read, so a language or
 * snapshot change only has to emit changed(). Acknowledging or a row's action passes seen(), then
 * letGo(), then close(), in that order. Whatever is still untold at that point is handed back to
 * SubmissionsInDoubt for another showing.
 */
#include "features/money/DoubtOutcomesModel.h"

#include "features/money/Checkout.h"
#include "features/money/MoneyLog.h"
#include "features/money/OrdersInDoubt.h"
#include "features/money/PurchaseAbout.h"
#include "features/money/SubmissionsInDoubt.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "model/WalletUser.h"
#include "store/WalletFailure.h"
#include "store/WalletPaths.h"
#include "store/WalletStore.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
bool is(const QString &value, const char *name)
{
    return value == QLatin1String(name);
}

// What happened, in the interface language.
QString resultText(const DoubtOutcome &outcome)
{
    // Two wordings per result: a subject other than order gets the text for a balance return.
    const bool order = is(outcome.subject, DoubtOutcome::order);
    if (is(outcome.result, DoubtOutcome::placed)) {
        if (!order)
            return L("Заявка на возврат создана — она в «Последних возвратах». Повторно средства не списаны.");
        return outcome.operation ? L("Заказ оформлен, деньги списаны один раз.")
                                 : L("Заказ оформлен, деньги списаны один раз. Подробности — в истории операций.");
    }
    if (is(outcome.result, DoubtOutcome::notMade))
        return order ? L("Заказ не был создан, деньги не списаны. Покупку можно оформить снова.")
                     : L("Заявка на возврат не создана — средства остались на балансе Dodazu.");
    if (is(outcome.result, DoubtOutcome::damaged))
        return order ? L(OrdersInDoubt::unreadableText())
                     : L("Данные прежней заявки на возврат повреждены, и проверить её не удалось. Посмотрите «Последние возвраты»: если заявки там нет, оформите возврат снова.");
    // Unknown: the service's day of replays is over, or the wall clock went
    // back, so how long ago it was sent is not known. Said as it was.
    if (outcome.reason == QLatin1String(DoubtOutcome::clockBack))
        return order ? L("Не удалось подтвердить, чем закончился заказ: часы этого компьютера переведены назад, и узнать, хранит ли сервис ещё ответ на него, нельзя. Проверьте историю операций: если заказа там нет, деньги не списаны. Если что-то не сходится, напишите в поддержку.")
                     : L("Не удалось подтвердить, создана ли заявка на возврат: часы этого компьютера переведены назад, и узнать, хранит ли сервис ещё ответ на неё, нельзя. Проверьте «Последние возвраты» и историю операций. Если что-то не сходится, напишите в поддержку.");
    // Also the fallback for a result none of the checks above matched, since unknown itself is
    // never tested for.
    return order ? L("Не удалось подтвердить, чем закончился заказ: сервис больше не хранит ответ на него. Проверьте историю операций: если заказа там нет, деньги не списаны. Если что-то не сходится, напишите в поддержку.")
                 : L("Не удалось подтвердить, создана ли заявка на возврат: сервис больше не хранит ответ на неё. Проверьте «Последние возвраты» и историю операций. Если что-то не сходится, напишите в поддержку.");
}

// Picks the row's button, and act() calls it again to decide where to go, so the label and the
// destination cannot disagree. A placed order with an operation id gives "operation", the same
// order without one gives "history", and a placed return gives an empty string, which means no
// button title.
QString action(const DoubtOutcome &outcome)
{
    if (is(outcome.result, DoubtOutcome::placed) && is(outcome.subject, DoubtOutcome::order))
        return outcome.operation ? u"operation"_s : u"history"_s;
    // A damaged order can be looked up only in the history. A damaged return falls through to no
    // action, as does anything that was not made.
    if (is(outcome.result, DoubtOutcome::unknown) || (is(outcome.result, DoubtOutcome::damaged) && is(outcome.subject, DoubtOutcome::order)))
        return u"history"_s;
    return QString();
}
} // namespace

// The current store is looked up once, here; a store that becomes current later is not picked up
// by this model.
DoubtOutcomesModel::DoubtOutcomesModel(QObject *parent)
    : DoubtOutcomesModel(WalletStore::current(), parent)
{
}

// Works without a store too: the list then stays empty and only language changes are followed. The
// signals are connected before the first reload().
DoubtOutcomesModel::DoubtOutcomesModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    if (m_store) {
        // Read when the sheet opens, not while it is up: what the customer
        // acknowledges is what the sheet showed. What came meanwhile is
        // told in a showing of its own (done()).
        // A press that sent nothing, told while it is up, names itself in
        // the argument: shown afresh, with its line.
        connect(m_store->navigation(), &WalletNavigation::sheetChanged, this, [this](WalletNavigation::Sheet sheet) {
            if (sheet != WalletNavigation::Sheet::outcomes)
                return;
            // Three cases follow. Closed to open reloads without restarted(). Open to open with a
            // new argument reloads and emits restarted(). Open to open with the same argument
            // leaves the rows alone, so the customer acknowledges exactly what was shown.
            const bool open = m_store->navigation()->isOpen(sheet);
            const QVariant told = m_store->navigation()->argument(sheet);
            const bool wasOpen = std::exchange(m_open, open);
            const bool pressTold = open && wasOpen && told != m_told;
            m_told = told;
            if (open && (!wasOpen || pressTold))
                reload();
            if (pressTold)
                Q_EMIT restarted();
        });
        // The sheet may already be up when the model is made. Without these starting values the
        // next signal would look like an opening and swap the rows under the customer.
        m_open = m_store->navigation()->isOpen(WalletNavigation::Sheet::outcomes);
        m_told = m_store->navigation()->argument(WalletNavigation::Sheet::outcomes);
        connect(m_store, &WalletStore::accountChanged, this, &DoubtOutcomesModel::reload);
        // Names read off an operation follow the state.
        connect(m_store, &WalletStore::snapshotChanged, this, &DoubtOutcomesModel::changed);
    }
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &DoubtOutcomesModel::changed);
    reload();
}

DoubtOutcomesModel::~DoubtOutcomesModel() = default;

QObject *DoubtOutcomesModel::cardObject() const
{
    return m_card;
}

// An object that is not a QQuickItem casts to null and so clears the card; setting the same card
// again emits nothing.
void DoubtOutcomesModel::setCard(QObject *card)
{
    auto *item = qobject_cast<QQuickItem *>(card);
    if (m_card == item)
        return;
    m_card = item;
    Q_EMIT cardChanged();
}

// An empty list counts as seen: there is nothing to read, so the sheet can be closed at once.
bool DoubtOutcomesModel::seen() const
{
    return m_outcomes.isEmpty() || WalletSheets::instance().isSeen(m_card);
}

void DoubtOutcomesModel::acknowledge()
{
    if (seen())
        done();
}

// The owner is stored along with the rows because letGo() compares it with whoever is signed in
// later. For a guest, or with nobody signed in, both stay empty, and changed() still goes out so
// that old rows vanish.
void DoubtOutcomesModel::reload()
{
    WalletSheets::instance().rearm(m_card);
    m_outcomes.clear();
    m_owner.clear();
    if (m_store && m_store->user() && !m_store->browsingAsGuest()) {
        m_owner = m_store->user()->id;
        // What its payment sheet tells in place now is not listed twice.
        m_outcomes = SubmissionsInDoubt::untold(m_store, m_owner);
    }
    Q_EMIT changed();
}

QStringList DoubtOutcomesModel::keys() const
{
    QStringList out;
    for (const DoubtOutcome &outcome : m_outcomes)
        out.append(outcome.key);
    return out;
}

QVariantList DoubtOutcomesModel::rows() const
{
    QVariantList out;
    int index = 0;
    for (const DoubtOutcome &outcome : m_outcomes) {
        // The title is tried in three steps: the kept description, then the matching operation in
        // the snapshot, then a general name by subject. An operation missing from the snapshot is
        // not requested here.
        QString title = PurchaseAbout::text(outcome.about);
        // Kept without a description: named after its operation, when known.
        if (title.isEmpty() && outcome.operation && m_store) {
            for (const WalletOperation &operation : m_store->snapshot().transactions) {
                if (operation.id == *outcome.operation) {
                    title = operation.title() + u" · "_s + WalletFormat::money(operation.total);
                    break;
                }
            }
        }
        if (title.isEmpty())
            title = is(outcome.subject, DoubtOutcome::order) ? L("Заказ с оплатой с баланса") : L("Возврат средств с баланса");
        const QString what = action(outcome);
        out.append(QVariantMap{{u"key"_s, outcome.key},
                               {u"title"_s, title},
                               {u"text"_s, resultText(outcome)},
                               {u"action"_s, what},
                               {u"actionTitle"_s, what == u"operation"_s ? L("Открыть операцию")
                                                  : what == u"history"_s ? L("Открыть историю")
                                                                         : QString()},
                               {u"name"_s, QString::number(index++)}});
    }
    return out;
}

QString DoubtOutcomesModel::title() const
{
    return m_outcomes.size() > 1 ? L("Чем закончились прежние операции") : L("Чем закончилась прежняя операция");
}

QString DoubtOutcomesModel::subtitle() const
{
    return L("Тогда ответ сервиса не дошёл, и мы обещали сообщить, чем всё закончилось.");
}

// Depends on the navigation argument alone, not on the rows, so the line can show above any list.
bool DoubtOutcomesModel::nothingSent() const
{
    return SubmissionsInDoubt::lineOf(m_told) != SubmissionsInDoubt::PressLine::None;
}

QString DoubtOutcomesModel::nothingSentText() const
{
    switch (SubmissionsInDoubt::lineOf(m_told)) {
    case SubmissionsInDoubt::PressLine::SameItemPlaced:
        return L(Checkout::sameItemPlacedText());
    case SubmissionsInDoubt::PressLine::NothingSent:
        return L(Checkout::nothingSentText());
    case SubmissionsInDoubt::PressLine::MayBeCharged:
        return L(Checkout::mayBeChargedText());
    case SubmissionsInDoubt::PressLine::None:
        break;
    }
    return QString();
}

void DoubtOutcomesModel::letGo(const QStringList &read)
{
    // Listed for an account no longer signed in: kept for it.
    if (m_owner.isEmpty() || m_outcomes.isEmpty() || !m_store || !m_store->user() || m_store->user()->id != m_owner)
        return;
    // A failure here is logged and goes no further: the rows below are removed either way and the
    // caller goes on to close the sheet.
    try {
        DoubtOutcomes::dismiss(m_owner, read);
    } catch (...) {
        logFailure(lcWalletMoney, "outcomes read by the customer stayed kept", std::current_exception());
    }
    m_outcomes.removeIf([&read](const DoubtOutcome &outcome) { return read.contains(outcome.key); });
    Q_EMIT changed();
}

void DoubtOutcomesModel::close()
{
    if (!m_store)
        return;
    m_store->navigation()->close(WalletNavigation::Sheet::outcomes);
    // Not read (another row's action) or come while it was up: told in a
    // showing of its own.
    if (!m_owner.isEmpty() && !SubmissionsInDoubt::untold(m_store, m_owner).isEmpty())
        SubmissionsInDoubt::tellAgain(m_store);
}

// Letting go has to come first: close() asks what is still untold, and in the other order the rows
// just read would be told again.
void DoubtOutcomesModel::done()
{
    letGo(keys());
    close();
}

// Once letGo() has removed every row the list is empty, and this does nothing.
void DoubtOutcomesModel::dismissed()
{
    // Not acknowledged: told again, soon or after the PIN.
    if (!m_outcomes.isEmpty())
        SubmissionsInDoubt::tellAgain(m_store);
}

void DoubtOutcomesModel::act(const QString &key)
{
    if (!m_store)
        return;
    // A copy, not a pointer: letGo() below removes this outcome from m_outcomes, while its
    // operation id is still needed afterwards.
    std::optional<DoubtOutcome> chosen;
    for (const DoubtOutcome &outcome : m_outcomes) {
        if (outcome.key == key)
            chosen = outcome;
    }
    if (!chosen || !seen())
        return;
    const QString what = action(*chosen);
    // Its own outcome: the others were not read by it.
    letGo({key});
    close();
    if (what == u"history"_s) {
        m_store->setSection(Section::history);
    } else if (what == u"operation"_s && chosen->operation) {
        // The task may outlast this model, so it gets the store as a guarded pointer and the id by
        // value, and openOperation() is static and touches no member.
        QPointer<WalletStore> store = m_store;
        const QString id = *chosen->operation;
        m_store->perform([store, id] { return openOperation(store, id); });
    }
}

// Shows the operation from the snapshot when it is there, without a request; otherwise fetches it
// by id. A failed request is not caught here and passes to whoever runs the task.
QCoro::Task<void> DoubtOutcomesModel::openOperation(QPointer<WalletStore> store, QString id)
{
    if (!store)
        co_return;
    for (const WalletOperation &operation : store->snapshot().transactions) {
        if (operation.id == id) {
            store->setPayment(operation);
            co_return;
        }
    }
    const QString path = WalletPaths::order(id);
    const WalletOperation operation = co_await store->request<WalletOperation>(path, u"GET"_s);
    // The store can be destroyed during the wait; the guarded pointer is then null and the answer
    // is dropped.
    if (store)
        store->setPayment(operation);
}
