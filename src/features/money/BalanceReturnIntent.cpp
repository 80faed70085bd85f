#include "features/money/BalanceReturnIntent.h"

#include "localization/L.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"

namespace {

const QString itemName = QStringLiteral("balanceReturnIntents");

// The whole item: owner → intent. Every member must be a valid intent.
QJsonObject readItem()
{
    const std::optional<QString> text = SecureStore::read(itemName, true);
    if (!text)
        return {};
    const QJsonValue value = Json::parse(text->toUtf8());
    if (!value.isObject())
        throw JsonDecodeError(QStringLiteral("balanceReturnIntents: not an object"));
    const QJsonObject map = value.toObject();
    for (auto it = map.begin(); it != map.end(); ++it)
        BalanceReturnIntent::fromJson(it.value());
    return map;
}

} // namespace

std::optional<BalanceReturnIntent> BalanceReturnIntent::load(const QString &owner)
{
    const QJsonObject map = readItem();
    const QJsonValue value = map.value(owner);
    if (value.isUndefined())
        return std::nullopt;
    return fromJson(value);
}

void BalanceReturnIntent::save(const std::optional<BalanceReturnIntent> &intent, const QString &owner)
{
    if (owner.isEmpty())
        throw WalletClientError::message(Lraw("Войдите в свой Dodazu"));
    QJsonObject map = readItem();
    if (intent)
        map.insert(owner, intent->toJson());
    else
        map.remove(owner);
    SecureStore::save(QString::fromUtf8(Json::write(map)), itemName, true);
}

BalanceReturnIntent BalanceReturnIntent::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "BalanceReturnIntent");
    return BalanceReturnIntent{r.text("key"), r.record<BalanceReturn>("quote"), r.optionalText("destination")};
}

QJsonObject BalanceReturnIntent::toJson() const
{
    return Json::Writer().set("key", key).set("quote", quote).set("destination", destination).object();
}
