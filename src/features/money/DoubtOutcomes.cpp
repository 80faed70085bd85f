#include "features/money/DoubtOutcomes.h"

#include "features/money/MoneyLog.h"
#include "model/Json.h"
#include "store/SecureStore.h"
#include "store/WalletFailure.h"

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
    out.at = r.time("at");
    return out;
}

QJsonObject DoubtOutcome::toJson() const
{
    Json::Writer w;
    w.set("key", key).set("owner", owner).set("subject", subject).set("result", result).set("operation", operation).set("purchase", purchase).set("at", at);
    if (!about.isEmpty())
        w.set("about", QJsonValue(about));
    return w.object();
}

namespace {

const QString account()
{
    return QString::fromLatin1(DoubtOutcomes::keychainAccount);
}

// The stored outcomes by key. What no longer reads is set aside once (it is
// our own record of what to tell, not money), the rest kept.
QMap<QString, DoubtOutcome> readAll()
{
    const SecureStore::Entries item = SecureStore::readEntries(account(), &SecureStore::readsAs<DoubtOutcome>);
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
    QMap<QString, DoubtOutcome> map = readAll();
    map.insert(outcome.key, outcome);
    writeAll(map);
}

QList<DoubtOutcome> kept(const QString &owner)
{
    QList<DoubtOutcome> out;
    for (const DoubtOutcome &outcome : readAll()) {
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

bool holdsOrders(const QString &owner)
{
    const QList<DoubtOutcome> outcomes = kept(owner);
    return std::any_of(outcomes.cbegin(), outcomes.cend(), [](const DoubtOutcome &outcome) {
        return outcome.subject == QLatin1String(DoubtOutcome::order)
            && (outcome.result == QLatin1String(DoubtOutcome::unknown) || outcome.result == QLatin1String(DoubtOutcome::damaged));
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
    QMap<QString, DoubtOutcome> map = readAll();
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

void prune(double now)
{
    QMap<QString, DoubtOutcome> map = readAll();
    const qsizetype before = map.size();
    map.removeIf([now](const auto &entry) { return now - entry.value().at >= keptFor; });
    if (map.size() != before)
        writeAll(map);
}

} // namespace DoubtOutcomes
