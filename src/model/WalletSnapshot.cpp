/*
 * Turns accounts and snapshots into JSON and back, and prepares the optional and list members for
 * QML. Reading goes key by key through a Json::Reader in fromJson(). Writing goes through one
 * writeMembers() template per type, which toJson(), writeJson() and listMembers() call with
 * different sinks, so the three agree on keys and order. A new member therefore has to be added to
 * both fromJson() and writeMembers(), under the same key.
 */
#include "model/WalletSnapshot.h"

#include "model/OptionalVariant.h"

SteamAccount SteamAccount::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "SteamAccount");
    SteamAccount a;
    a.login = r.text("login");
    a.name = r.text("name");
    a.verified = r.integer("verified");
    a.created = r.time("created");
    return a;
}

// Works with a sink whose set() takes a key and a value and returns something the next set() can
// be called on. The body is in this source file, so a call from another one would find no
// definition to instantiate.
template<typename Out>
void SteamAccount::writeMembers(Out &out) const
{
    out.set("login", login).set("name", name).set("verified", verified).set("created", created);
}

QJsonObject SteamAccount::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void SteamAccount::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void SteamAccount::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

// Has to use no member that operator== ignores, otherwise equal accounts could hash differently
// and be missed in a QSet or QHash.
size_t qHash(const SteamAccount &account, size_t seed)
{
    return qHashMulti(seed, account.login, account.name, account.verified, account.created);
}

const WalletSnapshot &WalletSnapshot::empty()
{
    // Built once, on the first call, from the member initialisers in the header; the reference
    // stays valid until the program exits.
    static const WalletSnapshot snapshot;
    return snapshot;
}

WalletSnapshot WalletSnapshot::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletSnapshot");
    WalletSnapshot s;
    // The optional readers fill std::optional members, so a missing value stays apart from false
    // or 0 instead of being replaced by a default.
    s.paymentsAvailable = r.optionalFlag("paymentsAvailable");
    s.deferredAvailable = r.optionalFlag("deferredAvailable");
    s.steamMaxMinor = r.optionalInteger("steamMaxMinor");
    s.balanceAvailable = r.optionalInteger("balanceAvailable");
    s.balancePending = r.optionalInteger("balancePending");
    s.bonusPaymentsAvailable = r.optionalFlag("bonusPaymentsAvailable");
    s.walletSubscriptionAvailable = r.optionalFlag("walletSubscriptionAvailable");
    s.stripeAvailable = r.optionalFlag("stripeAvailable");
    s.stripeDepositsAvailable = r.optionalFlag("stripeDepositsAvailable");
    s.walletServiceFeeBps = r.optionalInteger("walletServiceFeeBps");
    s.cryptoAvailable = r.optionalFlag("cryptoAvailable");
    s.cryptoAssets = r.optionalList<CryptoAsset>("cryptoAssets");
    s.returnsAvailable = r.optionalFlag("returnsAvailable");
    s.returnableBalance = r.optionalInteger("returnableBalance");
    s.balanceReturns = r.optionalList<BalanceReturn>("balanceReturns");
    s.returnCryptoAssets = r.optionalList<CryptoAsset>("returnCryptoAssets");
    s.returnOptions = r.optionalRecord<ReturnOptions>("returnOptions");
    s.notificationSummary = r.optionalRecord<WalletNotificationSummary>("notificationSummary");
    // These members are not optional. The assignments replace the initialisers of the header, so
    // "sandbox" and "standard" there describe a snapshot that was not read from JSON.
    s.mode = r.text("mode");
    s.balance = r.integer("balance");
    s.bonus = r.integer("bonus");
    s.plan = r.text("plan");
    s.expires = r.time("expires");
    s.periodUsed = r.integer("periodUsed");
    s.dayUsed = r.integer("dayUsed");
    s.firstEligible = r.flag("firstEligible");
    s.accounts = r.list<SteamAccount>("accounts");
    s.transactions = r.list<WalletOperation>("transactions");
    s.monthSpent = r.optionalInteger("monthSpent");
    return s;
}

template<typename Out>
void WalletSnapshot::writeMembers(Out &out) const
{
    // The keys repeat those of fromJson() letter for letter; a key changed in one place only would
    // stop a written snapshot from being read back whole.
    out
        .set("paymentsAvailable", paymentsAvailable)
        .set("deferredAvailable", deferredAvailable)
        .set("steamMaxMinor", steamMaxMinor)
        .set("balanceAvailable", balanceAvailable)
        .set("balancePending", balancePending)
        .set("bonusPaymentsAvailable", bonusPaymentsAvailable)
        .set("walletSubscriptionAvailable", walletSubscriptionAvailable)
        .set("stripeAvailable", stripeAvailable)
        .set("stripeDepositsAvailable", stripeDepositsAvailable)
        .set("walletServiceFeeBps", walletServiceFeeBps)
        .set("cryptoAvailable", cryptoAvailable)
        .set("cryptoAssets", cryptoAssets)
        .set("returnsAvailable", returnsAvailable)
        .set("returnableBalance", returnableBalance)
        .set("balanceReturns", balanceReturns)
        .set("returnCryptoAssets", returnCryptoAssets)
        .set("returnOptions", returnOptions)
        .set("notificationSummary", notificationSummary)
        .set("mode", mode)
        .set("balance", balance)
        .set("bonus", bonus)
        .set("plan", plan)
        .set("expires", expires)
        .set("periodUsed", periodUsed)
        .set("dayUsed", dayUsed)
        .set("firstEligible", firstEligible)
        .set("accounts", accounts)
        .set("transactions", transactions)
        .set("monthSpent", monthSpent)
        ;
}

QJsonObject WalletSnapshot::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

// Feeds the stream directly, without building a QJsonObject here as toJson() does.
void WalletSnapshot::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void WalletSnapshot::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

// These getters keep a known balance of 0 distinct from one the service did not send, which a
// plain number could not do in QML.
QVariant WalletSnapshot::qmlBalanceAvailable() const { return optionalVariant(balanceAvailable); }
QVariant WalletSnapshot::qmlBalancePending() const { return optionalVariant(balancePending); }
QVariant WalletSnapshot::qmlMonthSpent() const { return optionalVariant(monthSpent); }
QVariant WalletSnapshot::qmlReturnableBalance() const { return optionalVariant(returnableBalance); }

QVariantList WalletSnapshot::qmlTransactions() const
{
    // A new list is built at each read of the property, with every operation wrapped in a
    // QVariant. QML code that needs several entries does better to read the property once and keep
    // the result.
    QVariantList out;
    out.reserve(transactions.size());
    for (const WalletOperation &operation : transactions)
        out.append(QVariant::fromValue(operation));
    return out;
}

QVariantList WalletSnapshot::qmlAccounts() const
{
    // The entries are copies, so changing one in QML leaves the snapshot's own accounts as they
    // were.
    QVariantList out;
    out.reserve(accounts.size());
    for (const SteamAccount &account : accounts)
        out.append(QVariant::fromValue(account));
    return out;
}
