// The believable signed-in account the double serves by default: a live
// account on the Lite plan with a balance, a held part of it, two saved Steam
// logins, recent operations of every kind in settled and unsettled statuses,
// a long history, crypto assets, balance returns and where they may go.
// Amounts in kopecks (USD and crypto minor units where marked), times in
// seconds since 1970.
#include "WalletState.h"

#include <cstdio>

namespace dbl {

namespace {

// Builds the demo data as JSON from the given time alone, with no random part, so the same time
// gives the same data. newWallet lists the wallet's members at their starting values, seededWallet
// overrides them for the demo account, and seededOperations and generatedHistory make operation
// lists to go with it. The number passed to uuid becomes the last twelve digits of an id,
// zero-padded, and the same number in two places ties a return in the wallet to its operation.
std::string uuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "3f6d2a9c-5b1e-4c7d-9a08-%012d", n);
    return text;
}

// Steps that are current or waiting leave out the time, and the negative default then keeps "at"
// out of the JSON.
json step(const char *code, const char *state, double at = -1)
{
    json s{{"code", code}, {"state", state}};
    if (at >= 0)
        s["at"] = at;
    return s;
}

// The code need not be one of the steps: the waiting return stands at "processing", while its
// steps are requested, reserved and returned.
json activity(const char *code, double updatedAt, json steps)
{
    return json{{"code", code}, {"updatedAt", updatedAt}, {"steps", std::move(steps)}};
}

// The members every operation carries; the rest are added per case.
json operation(const std::string &id, const char *kind, long long amount, long long fee, const char *status, double created)
{
    // The total is the amount plus the fee, as in 150000 + 7500 = 157500. Returns overwrite it
    // afterwards, since their fee comes out of the amount.
    return json{{"id", id},
                {"kind", kind},
                {"amount", amount},
                {"total", amount + fee},
                {"fee", fee},
                {"login", ""},
                {"plan", ""},
                {"status", status},
                {"created", created},
                {"paymentURL", ""},
                {"note", ""},
                {"source", "sbp"},
                {"mode", "live"}};
}

// The decimals give the scale of the asset's smallest unit: 6 means a million units make one coin.
json asset(const char *code, const char *name, const char *network, int decimals)
{
    return json{{"code", code}, {"name", name}, {"network", network}, {"decimals", decimals}};
}

json returnPart(const std::string &operation, const char *channel, long long gross, long long fee, const char *receive,
                const char *currency, int decimals, const char *processorFee)
{
    // gross, fee and net are kopecks, while the received amount and the processor's fee are
    // strings in minor units of the receiving currency: "198000" with 2 decimals is 1980.00 RUB,
    // and "10890000" with 6 is 10.89 USDT.
    return json{{"operation", operation},
                {"channel", channel},
                {"gross", gross},
                {"fee", fee},
                {"net", gross - fee},
                {"receiveAmount", receive},
                {"receiveCurrency", currency},
                {"receiveDecimals", decimals},
                {"processorFee", processorFee},
                {"processorFeeCurrency", currency}};
}

} // namespace

json newWallet()
{
    // seededWallet starts from this object, so a member added here reaches both presets. Amounts
    // are in kopecks: steamMaxMinor is 15 000 ₽. The service fee is in basis points, so 100 is 1
    // %.
    return json{{"paymentsAvailable", true},
                {"deferredAvailable", true},
                {"steamMaxMinor", 1500000},
                {"balanceAvailable", 0},
                {"walletSubscriptionAvailable", true},
                {"stripeAvailable", true},
                {"stripeDepositsAvailable", true},
                {"walletServiceFeeBps", 100},
                {"cryptoAvailable", true},
                {"cryptoAssets", json::array()},
                {"returnsAvailable", false},
                {"returnableBalance", 0},
                {"balanceReturns", json::array()},
                {"returnCryptoAssets", json::array()},
                {"returnOptions", json{{"destinations", json::array()}, {"otherDestinations", json::array()}, {"policy", ""}}},
                {"notificationSummary", json{{"unread", 0}}},
                {"mode", "live"},
                {"balance", 0},
                {"bonus", 0},
                {"plan", "standard"},
                {"expires", 0},
                {"periodUsed", 0},
                {"dayUsed", 0},
                {"firstEligible", true},
                {"accounts", json::array()},
                {"monthSpent", 0}};
}

json seededWallet(double now)
{
    const double day = 86400;
    json wallet = newWallet();
    wallet["balance"] = 1845050;            // 18 450,50 ₽
    // Available and pending add up to the balance: 1545050 + 300000 = 1845050. Change the three
    // together.
    wallet["balanceAvailable"] = 1545050;
    wallet["balancePending"] = 300000;      // a card top-up still being checked
    wallet["bonus"] = 15000;
    wallet["bonusPaymentsAvailable"] = true;
    wallet["plan"] = "lite";
    // The Lite purchase in seededOperations is 13 days old, so 17 days left make a period of 30.
    wallet["expires"] = now + 17 * day;
    wallet["periodUsed"] = 1250000;
    wallet["dayUsed"] = 250000;
    wallet["firstEligible"] = false;
    wallet["monthSpent"] = 3475000;
    wallet["returnsAvailable"] = true;
    // Equals the sum of the three return destinations below: 500000 + 450000 + 250000.
    wallet["returnableBalance"] = 1200000;
    wallet["notificationSummary"] = json{{"unread", 3}};
    // These are the two logins that the steam operations use. One contains a space, and one has a
    // fractional creation time, so clients meet both cases.
    wallet["accounts"] = json::array({
        {{"login", "gabe_newell"}, {"name", "Основной"}, {"verified", 1}, {"created", now - 120 * day}},
        {{"login", "little brother"}, {"name", "Брат"}, {"verified", 0}, {"created", now - 9 * day + 0.25}},
    });
    // The first two share a name and differ in code and network, so a name alone does not identify
    // an asset.
    wallet["cryptoAssets"] = json::array({
        asset("usdttrc20", "Tether USD", "TRON", 6),
        asset("usdterc20", "Tether USD", "Ethereum", 6),
        asset("btc", "Bitcoin", "Bitcoin", 8),
        asset("eth", "Ether", "Ethereum", 18),
        asset("tonton", "Toncoin", "TON", 9),
    });
    // The same asset that the crypto destination below names as its currency.
    wallet["returnCryptoAssets"] = json::array({asset("usdttrc20", "Tether USD", "TRON", 6)});

    // Where a return may go: the card deposit by SBP, the Stripe payment and
    // the crypto deposit; other routes closed for now.
    wallet["returnOptions"] = json{
        {"destinations", json::array({
             {{"id", uuid(501)}, {"channel", "sbp"}, {"availableAmount", 500000}, {"created", now - 6 * day},
              {"currency", "RUB"}, {"label", "Т-Банк · СБП"}},
             {{"id", uuid(502)}, {"channel", "stripe"}, {"availableAmount", 450000}, {"created", now - 20 * day},
              {"currency", "USD"}},
             {{"id", uuid(503)}, {"channel", "crypto"}, {"availableAmount", 250000}, {"created", now - 2 * day},
              {"currency", "usdttrc20"}, {"network", "TRON"}},
         })},
        {"otherDestinations", json::array({
             {{"id", "tbank-card"}, {"available", false}, {"reason", "Выплаты на другие карты временно недоступны."}},
             {{"id", "stripe-card"}, {"available", false}},
             {{"id", "crypto-transfer"}, {"available", true}},
         })},
        {"policy", "Возврат идёт на исходный способ оплаты. Комиссия сервиса — 1 %."},
    };

    // One finished return paid out in two parts, one still waiting.
    json done{{"id", uuid(601)}, {"amount", 300000}, {"serviceFee", 3000}, {"net", 297000},
              {"parts", json::array({returnPart(uuid(501), "sbp", 200000, 2000, "198000", "RUB", 2, "0"),
                                     returnPart(uuid(503), "crypto", 100000, 1000, "10890000", "USDT", 6, "1000000")})},
              {"created", now - 5 * day}, {"status", "SUCCEEDED"},
              {"activity", activity("returned", now - 4 * day,
                                    json::array({step("requested", "done", now - 5 * day), step("reserved", "done", now - 5 * day + 60),
                                                 step("provider", "done", now - 4 * day - 3600), step("returned", "done", now - 4 * day)}))},
              {"cancellation", json{{"requested", false}, {"completed", false}, {"canRequest", false}}}};
    // Index 1 is the crypto part, so it depends on the order of the parts above. Both parts add up
    // to the return: gross 200000 + 100000 = 300000, fees 2000 + 1000 = 3000, net 297000.
    done["parts"][1]["network"] = "TRON";
    done["parts"][1]["address"] = "TQ5NkN8d1xT7b3cWZ9uP3rM6yH2fK4sJ8e";
    done["parts"][1]["state"] = "SENT";
    // The single part carries the whole return: 150000 less 1500 is 148500. It is still at the
    // reserve step, and the cancellation can be requested, unlike in the finished one.
    json waiting{{"id", uuid(602)}, {"amount", 150000}, {"serviceFee", 1500}, {"net", 148500},
                 {"parts", json::array({returnPart(uuid(502), "stripe", 150000, 1500, "1610", "USD", 2, "35")})},
                 {"created", now - 1800}, {"status", "PROCESSING"},
                 {"activity", activity("processing", now - 600,
                                       json::array({step("requested", "done", now - 1800), step("reserved", "current"),
                                                    step("returned", "waiting")}))},
                 {"cancellation", json{{"requested", false}, {"completed", false}, {"canRequest", true}}}};
    waiting["parts"][0]["adapterState"] = "AWAITING_RESERVE";
    // Newest first: the waiting return is half an hour old, the finished one five days.
    wallet["balanceReturns"] = json::array({waiting, done});
    return wallet;
}

json seededOperations(double now)
{
    const double day = 86400;
    // Rows are appended one by one, not strictly by time; newestFirst puts them in order when they
    // are read.
    json ops = json::array();

    // Unsettled and recent: the client polls fast while these move.
    json pending = operation(uuid(1), "steam", 150000, 7500, "PAYMENT_PENDING", now - 120);
    pending["login"] = "gabe_newell";
    pending["paymentURL"] = "https://securepay.tbank.ru/new/Gk3Q7wLZ";
    // This flag belongs to an operation not yet paid; the queued one below uses canCancelQueued
    // instead.
    pending["canCancel"] = true;
    pending["activity"] = activity("payment", now - 60, json::array({step("requested", "done", now - 120), step("payment", "current"),
                                                                     step("credited", "waiting")}));
    ops.push_back(pending);

    // Paid 20 seconds after it was made and now second in the queue: the status is already PAID
    // while the activity stands at "queued".
    json queued = operation(uuid(2), "steam", 300000, 9000, "PAID", now - 900);
    queued["login"] = "gabe_newell";
    queued["source"] = "wallet";
    queued["deferred"] = true;
    queued["queuePosition"] = 2;
    queued["paidAt"] = now - 880;
    queued["canCancelQueued"] = true;
    queued["activity"] = activity("queued", now - 300, json::array({step("requested", "done", now - 900), step("payment", "done", now - 880),
                                                                    step("queued", "current"), step("credited", "waiting")}));
    ops.push_back(queued);

    json crypto = operation(uuid(3), "deposit", 500000, 5000, "CRYPTO_CONFIRMING", now - 1500);
    crypto["source"] = "crypto";
    // Cents, so 54.70 USD.
    crypto["chargeAmount"] = 5470;
    crypto["chargeCurrency"] = "USD";
    // Here the amount is a decimal string in whole coins, with six places to match the decimals,
    // unlike the minor-unit strings in returnPart.
    crypto["crypto"] = json{{"currency", "usdttrc20"}, {"name", "Tether USD"}, {"network", "TRON"},
                            {"address", "TXk9mY2bH7pQ4wR6sV8cN3dF5gJ1aL0eZu"}, {"amount", "54.703918"}, {"decimals", 6},
                            {"state", "confirming"}};
    crypto["activity"] = activity("verification", now - 200, json::array({step("requested", "done", now - 1500),
                                                                          step("payment", "done", now - 1200), step("verification", "current"),
                                                                          step("credited", "waiting")}));
    ops.push_back(crypto);

    // The two balance returns of the state, as operations under their ids.
    json returning = operation(uuid(602), "return", 150000, 1500, "RETURN_PROCESSING", now - 1800);
    // operation() made this 151500 by adding the fee. A return's fee is taken out of the amount,
    // so the total goes back to 150000.
    returning["total"] = 150000;
    returning["source"] = "wallet";
    ops.push_back(returning);

    // Settled.
    json credited = operation(uuid(5), "steam", 100000, 5000, "COMPLETED", now - 2 * day);
    credited["login"] = "gabe_newell";
    // The same moment as the payment step below, 40 seconds after creation; keep the two equal.
    credited["paidAt"] = now - 2 * day + 40;
    credited["activity"] = activity("credited", now - 2 * day + 300,
                                    json::array({step("requested", "done", now - 2 * day), step("payment", "done", now - 2 * day + 40),
                                                 step("credited", "done", now - 2 * day + 300)}));
    ops.push_back(credited);

    // The fee is 3 % of the price: 459900 * 0.03 = 13797.
    json game = operation(uuid(6), "catalog", 459900, 13797, "COMPLETED", now - 3 * day);
    game["product"] = json{{"name", "PlayStation Store 2000 TRY"}, {"family", "cards"}, {"region", "TR"}, {"quantity", 1}};
    game["source"] = "wallet";
    game["activity"] = activity("delivered", now - 3 * day + 120,
                                json::array({step("requested", "done", now - 3 * day), step("payment", "done", now - 3 * day + 5),
                                             step("delivered", "done", now - 3 * day + 120)}));
    ops.push_back(game);

    // Same amount and age as the SBP destination in seededWallet, and "source" keeps its default
    // "sbp", so this is the deposit a return can go back to.
    json topUp = operation(uuid(7), "deposit", 500000, 5000, "COMPLETED", now - 6 * day);
    topUp["activity"] = activity("credited", now - 6 * day + 90,
                                 json::array({step("payment", "done", now - 6 * day + 30), step("credited", "done", now - 6 * day + 90)}));
    ops.push_back(topUp);

    json returned = operation(uuid(601), "return", 300000, 3000, "RETURN_SUCCEEDED", now - 5 * day);
    // Reset for the same reason as in the return above; id, amount and creation time match the
    // finished return in the wallet.
    returned["total"] = 300000;
    returned["source"] = "wallet";
    ops.push_back(returned);

    // Has no fee and no activity log, so a reader must cope with a missing "activity".
    json plan = operation(uuid(8), "subscription", 9900, 0, "COMPLETED", now - 13 * day);
    plan["plan"] = "lite";
    plan["source"] = "wallet";
    ops.push_back(plan);

    json refunded = operation(uuid(9), "steam", 250000, 7500, "REFUNDED", now - 15 * day);
    refunded["login"] = "little brother";
    refunded["source"] = "wallet";
    refunded["note"] = "Steam не принял пополнение для этого региона. Деньги вернулись на баланс.";
    // A failed step is followed by a done one: the top-up was cancelled after 30 minutes and the
    // money was back after an hour.
    refunded["activity"] = activity("wallet_restored", now - 15 * day + 3600,
                                    json::array({step("requested", "done", now - 15 * day), step("payment", "done", now - 15 * day + 20),
                                                 step("cancelled", "failed", now - 15 * day + 1800),
                                                 step("wallet_restored", "done", now - 15 * day + 3600)}));
    ops.push_back(refunded);

    json failed = operation(uuid(10), "catalog", 199900, 5997, "FAILED", now - 18 * day);
    failed["product"] = json{{"name", "Telegram Premium 3 месяца"}, {"family", "premium"}, {"region", "GLOBAL"}, {"quantity", 1}};
    // The log ends at "cancelled", though no step has that code, and the failed payment step
    // carries no time.
    failed["activity"] = activity("cancelled", now - 18 * day + 600,
                                  json::array({step("requested", "done", now - 18 * day), step("payment", "failed")}));
    ops.push_back(failed);

    // Matches the Stripe destination in seededWallet in amount and age. The charge is in cents,
    // 49.25 USD.
    json stripe = operation(uuid(11), "deposit", 450000, 4500, "COMPLETED", now - 20 * day);
    stripe["source"] = "stripe";
    stripe["chargeAmount"] = 4925;
    stripe["chargeCurrency"] = "USD";
    ops.push_back(stripe);

    // A long past, so the history pages: one operation every nine hours.
    static const char *const kinds[] = {"steam", "deposit", "steam", "catalog", "steam", "deposit", "subscription"};
    // With the 12 operations above this makes 240, so the history has two full pages and a third
    // of 40 rows.
    for (int i = 0; i < 228; ++i) {
        const char *kind = kinds[i % 7];
        // Spreads the amounts between 50000 and 449999 without random numbers: i = 1 gives 57919,
        // and i = 51 wraps around to 53869.
        const long long amount = 50000 + (i * 7919) % 400000;
        // 3 % rounded to the nearest kopeck: 57919 * 3 + 50 = 173807, which divides to 1738.
        const long long fee = std::string(kind) == "subscription" ? 0 : (amount * 3 + 50) / 100;
        // A few rows break the run of completed ones: i = 5 and 28 have failed, i = 7 and 38 are
        // refunded.
        const char *status = i % 23 == 5 ? "FAILED" : (i % 31 == 7 ? "REFUNDED" : "COMPLETED");
        // Ids run from 100 to 327, clear of the numbers used elsewhere in the demo data. Times
        // start 21 days back, just behind the oldest operation above. A subscription has a fixed
        // price and no fee in place of the computed ones.
        json old = operation(uuid(100 + i), kind, std::string(kind) == "subscription" ? 24900 : amount,
                             std::string(kind) == "subscription" ? 0 : fee, status, now - 21 * day - i * 9 * 3600.0);
        if (std::string(kind) == "steam")
            old["login"] = i % 3 ? "gabe_newell" : "little brother";
        // Odd rows are "ultra" and even ones "lite", though both cost 24900 in this list.
        if (std::string(kind) == "subscription")
            old["plan"] = i % 2 ? "ultra" : "lite";
        if (std::string(kind) == "catalog")
            old["product"] = json{{"name", i % 2 ? "Steam Gift Card 20 USD" : "Xbox Game Pass Ultimate 1 месяц"},
                                  {"family", "cards"}, {"region", i % 2 ? "US" : "GLOBAL"}, {"quantity", 1 + i % 2}};
        ops.push_back(old);
    }
    return ops;
}

// The result depends only on now and count, and a count of zero gives an empty array. These rows
// carry no activity log.
json generatedHistory(double now, int count)
{
    static const char *const kinds[] = {"steam", "deposit", "steam", "catalog", "subscription"};
    json ops = json::array();
    for (int i = 0; i < count; ++i) {
        const std::string kind = kinds[i % 5];
        // The price follows the same odd and even rule as the plan below: i = 4 is lite at 9900, i
        // = 9 is ultra at 24900. The product is an int and fits up to i = 271181; the control's
        // limit of 100000 rows stays under that.
        const long long amount = kind == "subscription" ? (i % 2 ? 24900 : 9900) : 50000 + (i * 7919) % 400000;
        // Deposits pay 1 % and the rest 3.9 %, rounded to the nearest kopeck: 57919 gives 579 for
        // a deposit, 50000 gives 1950 for a steam row.
        const long long fee = kind == "subscription" ? 0 : kind == "deposit" ? (amount + 50) / 100 : (amount * 39 + 500) / 1000;
        // One row in 17 has failed, starting with i = 9.
        const char *status = i % 17 == 9 ? "FAILED" : "COMPLETED";
        // Ids start at 10000, away from the seeded ones. The newest row is ten minutes old and
        // each next one three hours older, so the list is already newest first.
        json op = operation(uuid(10000 + i), kind.c_str(), amount, fee, status, now - 600 - i * 3 * 3600.0);
        if (kind == "steam")
            op["login"] = i % 3 ? "gabe_newell" : "little brother";
        else if (kind == "subscription")
            op["plan"] = i % 2 ? "ultra" : "lite";
        else if (kind == "catalog")
            op["product"] = json{{"name", "Steam Gift Card 20 USD"}, {"family", "gift-cards"}, {"region", "US"}, {"quantity", 1}};
        ops.push_back(op);
    }
    return ops;
}

} // namespace dbl
