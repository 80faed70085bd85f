/*
 * Turns payment intents to and from JSON, derives the hashes that identify an order, its purchase
 * and its item, and keeps the whole set in one keychain item. Lookups go through fingerprints,
 * while the purchase and item marks are coarser hashes for finding related orders. Changes made by
 * put, drop and prune read the whole map through read, alter it in memory and write it back with
 * save, so the last save wins. Whatever may be an unsettled balance order is turned into a
 * DoubtOutcomes entry before its intent is lost or erased, and a failure there leaves the stored
 * map unwritten.
 */
#include "features/money/PaymentIntent.h"

#include "features/money/DoubtOutcomes.h"
#include "model/Json.h"
#include "platform/Clock.h"
#include "platform/ServiceTime.h"
#include "store/SecureStore.h"
#include "store/WalletRequest.h"

#include <QCryptographicHash>

PaymentIntent PaymentIntent::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "PaymentIntent");
    // The braces fill the four constructor parameters by position: key, operation, payload,
    // purchase. The first three are strings of similar type, so a swapped pair would still
    // compile.
    PaymentIntent intent{r.text("key"), r.optionalText("operation"), r.optionalText("payload"), r.optionalText("purchase")};
    intent.item = r.optionalText("item");
    intent.route = r.optionalText("route");
    intent.owner = r.optionalText("owner");
    intent.at = r.optionalTime("at");
    // An "about" that is not an object is ignored instead of failing the intent, since it serves
    // only to name the purchase.
    const QJsonValue about = r.object().value(QLatin1String("about"));
    if (about.isObject())
        intent.about = about.toObject();
    intent.seen = r.optionalTime("seen");
    intent.serviceAt = r.optionalTime("serviceAt");
    return intent;
}

QJsonObject PaymentIntent::toJson() const
{
    return Json::Writer().set("key", key).set("operation", operation).set("payload", payload).set("purchase", purchase)
        .set("item", item)
        .set("route", route)
        .set("owner", owner)
        .set("at", at)
        .set("about", about ? std::optional<QJsonValue>(*about) : std::nullopt)
        .set("seen", seen)
        .set("serviceAt", serviceAt)
        .object();
}

// The owner is part of the hash, so the same fields sent by two accounts give two fingerprints.
// Changing the hashed text in any way would orphan stored intents, because their map keys and
// routeFor depend on it.
QString PaymentIntent::fingerprint(const QString &route, QJsonObject fields, const QString &owner)
{
    // A deposit quoted again with a new quoteId keeps its fingerprint and so finds its earlier
    // intent. On the other routes a new quoteId gives a new fingerprint.
    if (route == QLatin1String("/v1/deposits") || route == QLatin1String("/v1/subscriptions"))
        fields.remove(QStringLiteral("quoteId"));
    const QJsonObject whole{{QStringLiteral("route"), route}, {QStringLiteral("fields"), fields}, {QStringLiteral("owner"), owner}};
    WalletRequest::requireEncodable(whole);
    const QByteArray text = Json::writeEscapingSlashes(whole);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString PaymentIntent::purchaseMark(const QString &route, const QJsonObject &purchase, const QString &owner)
{
    const QJsonObject whole{{QStringLiteral("route"), route}, {QStringLiteral("purchase"), purchase}, {QStringLiteral("owner"), owner}};
    WalletRequest::requireEncodable(whole);
    const QByteArray text = Json::writeEscapingSlashes(whole);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// For a catalogue product priced 10 and later 12, purchaseMark gives two values and this gives
// one. On "/v1/orders" amounts 10 and 12 stay two items.
QString PaymentIntent::itemMark(const QString &route, QJsonObject purchase, const QString &owner)
{
    if (route != QLatin1String("/v1/orders"))
        purchase.remove(QStringLiteral("amount"));
    return purchaseMark(route, purchase, owner);
}

// Text that fails to parse and JSON that is not an object both end as no body, so callers need not
// catch JsonDecodeError.
std::optional<QJsonObject> PaymentIntent::firstBody() const
{
    if (!payload)
        return std::nullopt;
    try {
        const QJsonValue first = Json::parse(payload->toUtf8());
        if (first.isObject())
            return first.toObject();
    } catch (const JsonDecodeError &) {
    }
    return std::nullopt;
}

std::optional<QString> PaymentIntent::routeFor(const QString &fingerprint, const QString &owner) const
{
    // A stored owner settles the question without hashing: another account gets none, and the
    // right one gets the stored route, which may itself be absent.
    if (this->owner)
        return *this->owner == owner ? route : std::nullopt;
    const std::optional<QJsonObject> body = firstBody();
    if (!body)
        return std::nullopt;
    // The route is part of the hash, so hashing the kept body under each candidate reveals which
    // one produced the map key. A different owner matches none of them.
    for (const QString &candidate : {QStringLiteral("/v1/orders"), QStringLiteral("/v1/catalogue/orders"),
                                     QStringLiteral("/v1/deposits"), QStringLiteral("/v1/subscriptions")}) {
        try {
            if (PaymentIntent::fingerprint(candidate, *body, owner) == fingerprint)
                return candidate;
        } catch (const JsonEncodeError &) {
            // The candidate routes are plain constants, so the error comes from the body or the
            // owner, and the search ends here.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Unlike read, this salvages nothing: one entry that fails to decode fails the whole call.
QMap<QString, PaymentIntent> PaymentIntent::load()
{
    QMap<QString, PaymentIntent> map;
    const std::optional<QString> stored = SecureStore::read(QString::fromLatin1(keychainAccount));
    if (!stored)
        return map;
    const QJsonValue value = Json::parse(stored->toUtf8());
    if (!value.isObject())
        throw JsonDecodeError(QStringLiteral("paymentIntents: not an object"));
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), PaymentIntent::fromJson(it.value()));
    return map;
}

void PaymentIntent::save(const QMap<QString, PaymentIntent> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value().toJson());
    SecureStore::save(QString::fromUtf8(Json::write(object)), QString::fromLatin1(keychainAccount));
}

// The search is a plain substring match on the raw text, so it works even when that text is not
// valid JSON. A fingerprint with a readable intent is not reported, since that intent can be used.
bool PaymentIntent::Book::couldHold(const QString &fingerprint) const
{
    return !unreadable.isEmpty() && !intents.contains(fingerprint) && unreadable.contains(fingerprint);
}

namespace {
// Whether a lost entry could have been a balance order in doubt: anything
// but an object that plainly is not one (no purchase mark, or answered).
bool couldBeInDoubt(const QJsonValue &entry)
{
    // An entry of another type shows nothing that rules out an order in doubt, so it counts as
    // one.
    if (!entry.isObject())
        return true;
    const QJsonObject object = entry.toObject();
    // An empty operation string counts as answered, matching placedUnread. An operation of another
    // type, such as a number, does not.
    return object.contains(QLatin1String("purchase")) && !object.value(QLatin1String("operation")).isString();
}

// What was lost of the intents, kept as damaged order outcomes for whose
// they were before the text goes (read()). Keychain failures pass on.
void keepLost(const SecureStore::Entries &item, const QString &reader)
{
    const double now = Clock::instance().wallSeconds();
    const QString text = item.unreadable;
    // The digest comes from the damaged text itself, so reading the same text again after a
    // failure gives the same outcome key. Sixteen hex digits are the first eight bytes of the
    // hash.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // With no entry to inspect, one damaged outcome stands for the whole item and goes to the
    // reader. An empty reader gives nobody to keep it for.
    if (item.wholeLost) {
        if (!reader.isEmpty())
            DoubtOutcomes::add(DoubtOutcome::make(QStringLiteral("paymentIntents-") + digest + QLatin1Char('-') + reader, reader,
                                                  DoubtOutcome::order, DoubtOutcome::damaged, QJsonObject(), now));
        return;
    }
    const QJsonObject stored = Json::parse(text.toUtf8()).toObject();
    for (const QString &fingerprint : item.lost) {
        const QJsonValue entry = stored.value(fingerprint);
        if (!couldBeInDoubt(entry))
            continue;
        const QJsonObject object = entry.toObject();
        const QJsonValue owner = object.value(QLatin1String("owner"));
        // An empty owner string is treated like an unreadable one, so the entry falls to the
        // reader.
        const bool ownerReads = owner.isString() && !owner.toString().isEmpty();
        const QString whose = ownerReads ? owner.toString() : reader;
        if (whose.isEmpty())
            continue;
        const QJsonValue key = object.value(QLatin1String("key"));
        // What it bought is named only to the account it says it is of.
        const QJsonValue about = object.value(QLatin1String("about"));
        // The intent's own key is preferred as the outcome key; the fingerprint replaces it when
        // the key is empty or not a string.
        DoubtOutcomes::add(DoubtOutcome::make(key.isString() && !key.toString().isEmpty() ? key.toString()
                                                                                          : QStringLiteral("paymentIntents-") + fingerprint,
                                              whose, DoubtOutcome::order, DoubtOutcome::damaged,
                                              ownerReads && about.isObject() ? about.toObject() : QJsonObject(), now));
    }
}
} // namespace

PaymentIntent::Book PaymentIntent::read(const QString &reader)
{
    const auto keep = [&reader](const SecureStore::Entries &item) { keepLost(item, reader); };
    const SecureStore::Entries item
        = SecureStore::readEntries(QString::fromLatin1(keychainAccount), &SecureStore::readsAs<PaymentIntent>, true, keep);
    Book book;
    for (auto it = item.readable.begin(); it != item.readable.end(); ++it)
        book.intents.insert(it.key(), PaymentIntent::fromJson(it.value()));
    book.unreadable = item.unreadable;
    return book;
}

void PaymentIntent::put(const QString &fingerprint, const PaymentIntent &intent)
{
    QMap<QString, PaymentIntent> map = read(intent.owner.value_or(QString())).intents;
    map.insert(fingerprint, intent);
    save(map);
}

void PaymentIntent::drop(const QString &fingerprint, const QString &reader)
{
    QMap<QString, PaymentIntent> map = read(reader).intents;
    // Dropping a fingerprint that is not in the map writes nothing.
    if (map.remove(fingerprint))
        save(map);
}

// All edits are made to a copy and saved once at the end. If keeping an outcome throws midway, the
// stored intents are unchanged, and a later run builds the outcome again under the same intent
// key.
void PaymentIntent::prune(const QString &owner, double now)
{
    QMap<QString, PaymentIntent> map = read(owner).intents;
    bool changed = false;
    for (auto it = map.begin(); it != map.end();) {
        PaymentIntent &intent = it.value();
        // Its age counts from this run, so an answered intent without a time starts at zero and
        // stays for a full window.
        if (!intent.at) {
            intent.at = now;
            changed = true;
        }
        // Answered intents only show their order: they go after the day.
        const ReplayWindow::Ended ended
            = intent.inDoubt() ? ReplayWindow::ended(*intent.at, intent.seen, now, intent.serviceAt, ServiceTime::now())
                               : ReplayWindow::Ended::No;
        // An intent neither answered nor paid from the balance also takes the plain age test, and
        // goes without an outcome. An age exactly equal to replayWindow already counts as expired.
        const bool expired = intent.inDoubt() ? ended != ReplayWindow::Ended::No : now - *intent.at >= replayWindow;
        // Another owner's order in doubt has no operation, so it stays until its own window
        // closes. An answered intent without a stored owner is not taken for another's.
        const bool othersAnswered = intent.operation && intent.owner && *intent.owner != owner;
        if (expired && intent.inDoubt()) {
            // Told before it goes: nothing can prove its outcome any more,
            // and why (the day is over, or the clock went back).
            const std::optional<QString> whose = intent.owner ? intent.owner
                                                              : (intent.routeFor(it.key(), owner) ? std::optional(owner) : std::nullopt);
            if (whose) {
                DoubtOutcome outcome = DoubtOutcome::make(intent.key, *whose, DoubtOutcome::order, DoubtOutcome::unknown,
                                                          intent.about.value_or(QJsonObject()), Clock::instance().wallSeconds());
                outcome.purchase = intent.purchase;
                if (ended == ReplayWindow::Ended::ClockBack)
                    outcome.reason = QString::fromLatin1(DoubtOutcome::clockBack);
                DoubtOutcomes::add(outcome);
            }
        }
        if (expired || othersAnswered) {
            // erase returns the next entry, so the loop must continue without advancing again or
            // it would skip one.
            it = map.erase(it);
            changed = true;
            continue;
        }
        if (intent.inDoubt()) {
            // The mark moves forward only after ReplayWindow::ended has compared the old one with
            // now; updating it earlier would hide a clock that went back.
            if (const std::optional<double> seen = ReplayWindow::touched(intent.seen, now)) {
                intent.seen = seen;
                changed = true;
            }
        }
        // One whose 2xx did not read keeps its body to be asked about again
        // (kept only by orders not paid from the balance).
        if (intent.operation && !intent.placedUnread() && intent.payload) {
            intent.payload.reset();
            changed = true;
        }
        ++it;
    }
    if (changed)
        save(map);
}
