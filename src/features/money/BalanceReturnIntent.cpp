#include "features/money/BalanceReturnIntent.h"

#include "features/money/DoubtOutcomes.h"
#include "features/money/PurchaseAbout.h"
#include "features/money/ReplayWindow.h"
#include "localization/L.h"
#include "platform/Clock.h"
#include "platform/ServiceTime.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"

namespace {

const QString itemName = QStringLiteral("balanceReturnIntents");

// Tells owner once that a kept return could not be read.
void tellDamaged(const QString &owner, const QJsonValue &entry)
{
    const QString key = entry.isObject() && entry.toObject().value(QLatin1String("key")).isString()
        ? entry.toObject().value(QLatin1String("key")).toString()
        : QStringLiteral("return-") + owner;
    DoubtOutcomes::add(DoubtOutcome::make(key, owner, DoubtOutcome::balanceReturn, DoubtOutcome::damaged,
                                          PurchaseAbout::balanceReturn(std::nullopt), Clock::instance().wallSeconds()));
}

// Each owner whose entry was lost is told so (reader: the owner reading,
// told when nothing of the item read).
void tellLost(const SecureStore::Entries &item, const QString &reader)
{
    if (item.wholeLost && !reader.isEmpty())
        tellDamaged(reader, QJsonValue());
    if (!item.lost.isEmpty()) {
        const QJsonObject stored = Json::parse(item.unreadable.toUtf8()).toObject();
        for (const QString &owner : item.lost)
            tellDamaged(owner, stored.value(owner));
    }
}

// The whole item: owner → intent, every member a valid intent. What does
// not read is told to its owner, then set aside once: a notice that cannot
// be kept leaves the item as it was, to be read again.
QJsonObject readItem(const QString &reader)
{
    const auto tell = [&reader](const SecureStore::Entries &item) { tellLost(item, reader); };
    return SecureStore::readEntries(itemName, &SecureStore::readsAs<BalanceReturnIntent>, true, tell).readable;
}

} // namespace

std::optional<BalanceReturnIntent> BalanceReturnIntent::load(const QString &owner)
{
    const QJsonObject map = readItem(owner);
    const QJsonValue value = map.value(owner);
    if (value.isUndefined())
        return std::nullopt;
    return fromJson(value);
}

void BalanceReturnIntent::save(const std::optional<BalanceReturnIntent> &intent, const QString &owner)
{
    if (owner.isEmpty())
        throw WalletClientError::message(Lraw("Войдите в свой Dodazu"));
    QJsonObject map = readItem(owner);
    if (intent) {
        BalanceReturnIntent kept = *intent;
        if (!kept.at) {
            const QJsonValue earlier = map.value(owner);
            if (earlier.isObject()) {
                const BalanceReturnIntent before = fromJson(earlier);
                if (before.key == kept.key) {
                    kept.at = before.at;
                    kept.seen = kept.seen ? kept.seen : before.seen;
                    kept.serviceAt = before.serviceAt;
                }
            }
            if (!kept.at) {
                kept.at = ReplayWindow::now();
                kept.serviceAt = ServiceTime::now();
            }
        }
        map.insert(owner, kept.toJson());
    } else {
        map.remove(owner);
    }
    SecureStore::save(QString::fromUtf8(Json::write(map)), itemName, true);
}

BalanceReturnIntent BalanceReturnIntent::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "BalanceReturnIntent");
    BalanceReturnIntent intent{r.text("key"), r.record<BalanceReturn>("quote"), r.optionalText("destination"), r.optionalTime("at"),
                               r.optionalTime("seen"), r.optionalTime("serviceAt")};
    return intent;
}

QJsonObject BalanceReturnIntent::toJson() const
{
    return Json::Writer()
        .set("key", key)
        .set("quote", quote)
        .set("destination", destination)
        .set("at", at)
        .set("seen", seen)
        .set("serviceAt", serviceAt)
        .object();
}
