// The quote check and the status sentence of a balance return.
#include "model/BalanceReturn.h"

#include "localization/L.h"

#include <QRegularExpression>

namespace {

// Hex letters of either case are accepted, and the version and variant digits are not examined.
// The static pattern is built once and reused.
bool isUuidText(const QString &text)
{
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid.match(text).hasMatch();
}

// One part in one of the given states is enough. Parts without an adapter state are skipped, and
// the comparison is case-sensitive.
bool somePartAwaits(const QList<ReturnPart> &parts, std::initializer_list<const char *> states)
{
    for (const ReturnPart &part : parts) {
        if (!part.adapterState)
            continue;
        for (const char *state : states) {
            if (*part.adapterState == QLatin1String(state))
                return true;
        }
    }
    return false;
}

} // namespace

// The asked amount has a different name from the member amount, so the two can be compared.
bool BalanceReturn::validQuote(qint64 asked, const QString &destination, double now) const
{
    if (destination != QLatin1String("auto")) {
        if (!isUuidText(destination))
            return false;
        // An empty list gets through this loop; the size test further down refuses it.
        for (const ReturnPart &part : parts) {
            if (part.operation != destination)
                return false;
        }
    }
    // In kopecks. With the per-part limits below, this bound keeps the sums small.
    if (asked < 100 || asked > 1'500'000)
        return false;
    if (amount != asked)
        return false;
    // Adding 50 before the integer division rounds half up: 149 gives 199 / 100 = 1, and 150 gives
    // 200 / 100 = 2.
    if (serviceFee != (asked + 50) / 100)
        return false;
    if (net != asked - serviceFee)
        return false;
    // Written as a negated "less than" so that a NaN time also fails. A quote is already expired
    // when now equals expires.
    if (!expires || !(now < *expires))
        return false;
    if (parts.isEmpty() || parts.size() > 32)
        return false;
    for (const ReturnPart &part : parts) {
        if (part.gross < 1 || part.gross > asked)
            return false;
        // The fee stays strictly below gross, so each part pays out at least 1 kopeck.
        if (part.fee < 0 || part.fee >= part.gross)
            return false;
        if (part.net != part.gross - part.fee)
            return false;
    }
    // Bounded by the checks above: at most 32 × 1 500 000.
    qint64 gross = 0, fee = 0, partsNet = 0;
    for (const ReturnPart &part : parts) {
        gross += part.gross;
        fee += part.fee;
        partsNet += part.net;
    }
    // For 10000 asked, parts of 6000 with fee 60 and 4000 with fee 40 pass: 10000 gross, 100 fee,
    // 9900 net.
    return gross == amount && fee == serviceFee && partsNet == net;
}

// The first match wins, so the order of the tests is the priority. The Russian sentences are also
// the keys L() translates by; rewording one here needs the same change in the catalogue.
QString BalanceReturn::statusText() const
{
    const QString word = status.value_or(QString());
    const bool succeeded = word == QLatin1String("SUCCEEDED");
    const bool failed = word == QLatin1String("FAILED");
    if (word == QLatin1String("PARTIAL"))
        return L("Часть возвратов выполнена. Проверьте каналы возврата.");
    // A completed cancellation outranks FAILED and the part states, but not SUCCEEDED.
    if (cancellation && cancellation->completed && !succeeded)
        return L("Возврат отменён. Средства восстановлены в Dodazu.");
    if (cancellation && cancellation->requested && !succeeded && !failed) {
        if (somePartAwaits(parts, {"AWAITING_APPROVAL"}))
            return L("Отмена ожидает подтверждения Stripe. Средства остаются в резерве.");
        return L("Отмена запрошена. Средства вернутся в Dodazu после подтверждения, что выплата не выполнена.");
    }
    // Part states are asked before the final words: a SUCCEEDED return with a part still in
    // AWAITING_APPROVAL gets the waiting sentence.
    if (somePartAwaits(parts, {"AWAITING_APPROVAL"}))
        return L("Возврат ожидает одобрения в Stripe.");
    if (somePartAwaits(parts, {"AWAITING_RESERVE"}))
        return L("Возврат ожидает резерва. Повторный запрос не нужен.");
    if (somePartAwaits(parts, {"AWAITING_AUTH", "AWAITING_VERIFICATION"}))
        return L("Возврат ожидает подтверждения провайдера. Повторный запрос не нужен.");
    if (succeeded)
        return L("Возврат подтверждён");
    if (failed)
        return L("Возврат не выполнен. Средства восстановлены в Dodazu.");
    if (word == QLatin1String("REVIEW"))
        return L("Возврат требует сверки. Повторный запрос не нужен.");
    return L("Возврат обрабатывается. Повторный запрос не нужен.");
}
