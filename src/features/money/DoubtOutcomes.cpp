#include "features/money/DoubtOutcomes.h"

#include "features/money/MoneyLog.h"
#include "localization/L.h"
#include "model/Json.h"
#include "platform/Clock.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"

#include <QCryptographicHash>

#include <algorithm>

DoubtOutcome DoubtOutcome::make(QString key, QString owner, const char *subject, const char *result, QJsonObject about,
                                double at)
{
    DoubtOutcome out;
    out.key = std::move(key);
    out.owner = std::move(owner);
    out.subject = QString::fromLatin1(subject);
    out.result = QString::fromLatin1(result);
    out.about = std::move(about);
    out.at = at;
    return out;
}

DoubtOutcome DoubtOutcome::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "DoubtOutcome");
    DoubtOutcome out;
    out.key = r.text("key");
    out.owner = r.text("owner");
    out.subject = r.text("subject");
    out.result = r.text("result");
    const QJsonValue about = r.object().value(QLatin1String("about"));
    if (about.isObject())
        out.about = about.toObject();
    out.operation = r.optionalText("operation");
    out.purchase = r.optionalText("purchase");
    out.reason = r.optionalText("reason");
    out.at = r.time("at");
    return out;
}

QJsonObject DoubtOutcome::toJson() const
{
    Json::Writer w;
    w.set("key", key).set("owner", owner).set("subject", subject).set("result", result).set("operation", operation).set("purchase", purchase).set("reason", reason).set("at", at);
    if (!about.isEmpty())
        w.set("about", QJsonValue(about));
    return w.object();
}

namespace {

const QString account()
{
    return QString::fromLatin1(DoubtOutcomes::keychainAccount);
}

// What was lost of the outcomes, kept in its place as damaged before the
// text is set aside (readAll): a lost outcome may have been one that holds
// balance orders until it is read. Each entry that did not read becomes a
// damaged outcome under its key, for the owner it still names (with what it
// bought) or else for the reader (naming nothing); an item of which nothing
// reads becomes one for the reader. With no reader to tell, the item stays
// as it was and the read fails.
void keepLost(SecureStore::Entries &item, const QString &reader)
{
    if (reader.isEmpty())
        throw WalletClientError::message(
            Lraw("Не удалось прочитать сохранённый вход. Данные не удалены. Проверьте доступ Dodazu к хранилищу паролей."));
    const double now = Clock::instance().wallSeconds();
    if (item.wholeLost) {
        const QString digest
            = QString::fromLatin1(QCryptographicHash::hash(item.unreadable.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        const QString key = QStringLiteral("doubtOutcomes-") + digest + QLatin1Char('-') + reader;
        item.readable.insert(key, DoubtOutcome::make(key, reader, DoubtOutcome::order, DoubtOutcome::damaged, QJsonObject(), now).toJson());
        return;
    }
    const QJsonObject stored = Json::parse(item.unreadable.toUtf8()).toObject();
    for (const QString &key : item.lost) {
        const QJsonObject entry = stored.value(key).toObject();
        const QJsonValue owner = entry.value(QLatin1String("owner"));
        const bool ownerReads = owner.isString() && !owner.toString().isEmpty();
        const QString whose = ownerReads ? owner.toString() : reader;
        // A return only where it plainly says so: an order holds presses.
        const char *subject = entry.value(QLatin1String("subject")).toString() == QLatin1String(DoubtOutcome::balanceReturn)
            ? DoubtOutcome::balanceReturn
            : DoubtOutcome::order;
        const QJsonValue about = entry.value(QLatin1String("about"));
        item.readable.insert(key, DoubtOutcome::make(key, whose, subject, DoubtOutcome::damaged,
                                                     ownerReads && about.isObject() ? about.toObject() : QJsonObject(), now)
                                      .toJson());
    }
}

// The stored outcomes by key, as reader (the account reading) reads them.
// What no longer reads is kept as damaged (keepLost) in the same save that
// follows setting its text aside; when that save fails the item stays as it
// was and the failure passes on.
QMap<QString, DoubtOutcome> readAll(const QString &reader)
{
    const auto keep = [&reader](SecureStore::Entries &item) { keepLost(item, reader); };
    const SecureStore::Entries item = SecureStore::readEntries(account(), &SecureStore::readsAs<DoubtOutcome>, true, keep);
    QMap<QString, DoubtOutcome> out;
    for (auto it = item.readable.begin(); it != item.readable.end(); ++it)
        out.insert(it.key(), DoubtOutcome::fromJson(it.value()));
    return out;
}

void writeAll(const QMap<QString, DoubtOutcome> &map)
{
    if (map.isEmpty()) {
        SecureStore::remove(account());
        return;
    }
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it->toJson());
    SecureStore::save(QString::fromUtf8(Json::write(object)), account());
}

} // namespace

namespace DoubtOutcomes {

void add(const DoubtOutcome &outcome)
{
    QMap<QString, DoubtOutcome> map = readAll(outcome.owner);
    map.insert(outcome.key, outcome);
    writeAll(map);
}

QList<DoubtOutcome> kept(const QString &owner)
{
    QList<DoubtOutcome> out;
    for (const DoubtOutcome &outcome : readAll(owner)) {
        if (outcome.owner == owner)
            out.append(outcome);
    }
    std::stable_sort(out.begin(), out.end(), [](const DoubtOutcome &a, const DoubtOutcome &b) { return a.at < b.at; });
    return out;
}

QList<DoubtOutcome> of(const QString &owner)
{
    try {
        return kept(owner);
    } catch (...) {
        logFailure(lcWalletMoney, "the outcomes of submissions in doubt could not be read", std::current_exception());
    }
    return {};
}

namespace {
bool unproven(const DoubtOutcome &outcome)
{
    return outcome.subject == QLatin1String(DoubtOutcome::order)
        && (outcome.result == QLatin1String(DoubtOutcome::unknown) || outcome.result == QLatin1String(DoubtOutcome::damaged));
}
} // namespace

bool holdsOrders(const QString &owner)
{
    const QList<DoubtOutcome> outcomes = kept(owner);
    return std::any_of(outcomes.cbegin(), outcomes.cend(), unproven);
}

bool mayHaveCharged(const QString &owner, const QString &purchase)
{
    const QList<DoubtOutcome> outcomes = kept(owner);
    return std::any_of(outcomes.cbegin(), outcomes.cend(), [&purchase](const DoubtOutcome &outcome) {
        return unproven(outcome) && (!outcome.purchase || *outcome.purchase == purchase);
    });
}

std::optional<DoubtOutcome> placedOrder(const QString &owner, const QString &purchase)
{
    for (const DoubtOutcome &outcome : kept(owner)) {
        if (outcome.subject == QLatin1String(DoubtOutcome::order) && outcome.result == QLatin1String(DoubtOutcome::placed)
            && outcome.purchase == purchase)
            return outcome;
    }
    return std::nullopt;
}

void dismiss(const QString &owner, const QStringList &keys)
{
    QMap<QString, DoubtOutcome> map = readAll(owner);
    bool changed = false;
    for (const QString &key : keys) {
        const auto it = map.constFind(key);
        if (it != map.cend() && it->owner == owner) {
            map.erase(it);
            changed = true;
        }
    }
    if (changed)
        writeAll(map);
}

void prune(const QString &reader, double now)
{
    QMap<QString, DoubtOutcome> map = readAll(reader);
    const qsizetype before = map.size();
    // The reader's own are told now, and go only once read: a wall clock
    // set ahead drops none of them.
    map.removeIf([now, &reader](const auto &entry) { return entry.value().owner != reader && now - entry.value().at >= keptFor; });
    if (map.size() != before)
        writeAll(map);
}

} // namespace DoubtOutcomes
