// Deposits to the Dodazu balance:
//   POST /v1/deposit-preview and /v1/deposit-quote
//        {"inputAmount","inputCurrency","method"[,"payCurrency"]} (all texts)
//   POST /v1/deposits  with a quote: {"amount","method","quoteId"[,"payCurrency"],"email","idempotency"}
//                      without fees (the account's fee is not 1 %): {"amount","method","email","idempotency"}
// The typed amount is converted exactly at the double's rates; the fee is
// 1 % rounded half up; a quote lives five minutes and makes one deposit.
// SBP and card deposits wait on their payment page, crypto ones on an
// invoice; once paid (a test control) they are credited on the double's
// clock, 30 s later (crypto: 90 s, after the network confirms), and the
// payment becomes a place a balance return can go back to.
#include "WalletState.h"

#include <algorithm>

namespace dbl {

namespace {

// Seconds, added to times from state.now(), so a test can pass any of these waits by advancing the
// double's clock.
constexpr double depositQuoteLifetime = 300;
constexpr double fiatCreditAfter = 30;
constexpr double cryptoCreditAfter = 90;

const std::vector<std::string> &fiatCurrencies()
{
    static const std::vector<std::string> codes{"RUB", "USD", "EUR", "AED", "GBP", "CNY", "SAR", "KZT", "UAH", "CHF", "TRY"};
    return codes;
}

// The match is exact, so "rub" is not found. Coin codes are not listed here either; depositPricing
// accepts a coin separately, as the one being paid with.
bool isFiat(const std::string &code)
{
    const auto &codes = fiatCurrencies();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// SBP has no switch and is open whenever payments are. The other two need their own wallet flag,
// and a missing flag counts as off. An unknown method gets the same 400 as a closed one.
void requireMethod(const json &wallet, const std::string &method)
{
    const bool open = method == "sbp" || (method == "stripe" && wallet.value("stripeDepositsAvailable", false))
        || (method == "crypto" && wallet.value("cryptoAvailable", false));
    if (!open)
        throw HttpError{400, "Этот способ оплаты недоступен.", "method_unavailable"};
}

// The result refers to the wallet's own entry, not a copy, so use it only while the wallet's asset
// list stays unchanged.
const json &assetOrFail(const json &wallet, const std::string &code)
{
    const json *asset = findAsset(wallet, "cryptoAssets", code);
    if (!asset)
        throw HttpError{400, "Выберите монету и сеть.", "bad_currency"};
    return *asset;
}

// Kopecks, both ends included: 10000 is 100 ₽ and 1500000 is 15,000 ₽. The limit applies to the
// credited amount before the fee, so a priced total can reach 1515000.
void requireAmount(long long amount)
{
    if (amount < 10000 || amount > 1500000)
        throw HttpError{400, "Сумма зачисления — от 100 до 15 000 ₽.", "amount_out_of_range"};
}

// The priced answer of a preview or a quote (id empty for a preview).
json depositPricing(Call &call, const json &body, const std::string &id)
{
    call.exactKeys(body, {"inputAmount", "inputCurrency", "method"}, {"payCurrency"});
    const std::string input = call.text(body, "inputAmount");
    const std::string currency = call.text(body, "inputCurrency");
    const std::string method = call.text(body, "method");
    json &wallet = walletOf(*call.account, call.state);
    if (!wallet.value("paymentsAvailable", false) || wallet.value("mode", std::string()) != "live")
        throw HttpError{400, "Оплата временно недоступна.", "payments_unavailable"};
    // 100 basis points is 1 %, the rate the fee formula below has built in. Accounts with another
    // fee cannot get a quote and deposit without one.
    if (wallet.value("walletServiceFeeBps", 0LL) != 100)
        throw HttpError{400, "Расчёт недоступен. Пополните баланс суммой в рублях.", "pricing_unavailable"};
    requireMethod(wallet, method);
    // The two sides must agree: a coin is required for crypto and refused for every other method.
    if ((method == "crypto") != body.contains("payCurrency"))
        throw HttpError{400, "Неверный запрос", "bad_request"};
    const json *asset = method == "crypto" ? &assetOrFail(wallet, call.text(body, "payCurrency")) : nullptr;
    // The amount may be typed in the chosen coin itself, but not in another coin: any other code
    // has to be one of the fiat currencies.
    const bool inAsset = asset && currency == asset->value("code", std::string());
    if (!isFiat(currency) && !inAsset)
        throw HttpError{400, "Эта валюта недоступна.", "bad_currency"};
    if (method == "sbp" && currency != "RUB")
        throw HttpError{400, "Через СБП пополнение принимается в рублях.", "bad_currency"};
    Decimal value;
    // A coin allows as many decimal places as its asset entry states, none if it states nothing;
    // fiat input allows two.
    if (!parseDecimal(input, inAsset ? asset->value("decimals", 0) : 2, value))
        throw HttpError{400, "Введите положительную сумму без лишних знаков после запятой.", "bad_amount"};
    // A coin whose rate is 0 is converted at the fixed 10000000 instead; fiat currencies get no
    // such replacement.
    const long long amount = kopecksOf(value, inAsset && rateOf(currency) == 0 ? 10000000 : rateOf(currency));
    requireAmount(amount);
    // Adding 50 before the integer division rounds half up: 12,350 kopecks give 12,400 / 100 =
    // 124, while 12,349 give 123. With the fee, 12,350 becomes a total of 12,474.
    const long long fee = (amount + 50) / 100;
    const long long total = amount + fee;

    // payable and belowMinimum start out as for a payment without a minimum; only the coin branch
    // below can change them.
    json answer{{"id", id},
                {"kind", "wallet_deposit"},
                {"amount", amount},
                {"total", total},
                {"serviceFee", fee},
                {"expires", call.state.now() + depositQuoteLifetime},
                {"method", method},
                {"inputAmount", input},
                {"inputCurrency", currency},
                {"payable", true},
                {"belowMinimum", false}};
    // The dollar charge comes from the total, so it covers the fee as well. SBP is paid in roubles
    // and has no such fields.
    if (method != "sbp") {
        answer["chargeAmount"] = usdCents(total);
        answer["chargeCurrency"] = "USD";
    }
    if (asset) {
        const CryptoPrice price = cryptoPrice(*asset, total);
        const bool below = price.units < price.minimumUnits;
        answer["payCurrency"] = asset->value("code", std::string());
        answer["network"] = asset->value("network", std::string());
        answer["estimatedCryptoAmount"] = unitsText(price.units, price.decimals);
        answer["minimumCryptoAmount"] = unitsText(price.minimumUnits, price.decimals);
        // Rounded up to a whole rouble so that the shown sum is not short of the minimum: 12,301
        // kopecks become 12,400, and 12,300 stay as they are.
        answer["minimumWalletAmount"] = (price.minimumKopecks + 99) / 100 * 100;
        // Too small a sum is not an error at this stage: the pricing is still answered, with
        // payable false, and POST /v1/deposits is what refuses such a quote.
        answer["belowMinimum"] = below;
        answer["payable"] = !below;
        if (below) {
            json alternatives = json::array();
            for (const json &other : wallet.value("cryptoAssets", json::array())) {
                // Offers the other coins for which this same total reaches their own minimum. The
                // list may come out empty, and the field is absent when the chosen coin is fine.
                if (other.value("code", std::string()) != asset->value("code", std::string()) && cryptoPrice(other, total).units >= cryptoPrice(other, total).minimumUnits)
                    alternatives.push_back(other);
            }
            answer["alternatives"] = alternatives;
        }
    }
    return answer;
}

// A new deposit waiting for its payment.
json newDeposit(State &state, long long amount, long long fee, const std::string &method, const json *asset, long long cryptoUnits)
{
    // Read once, so the operation and its first activity entries carry the same time. The deposit
    // is only built here; the route stores it.
    const double now = state.now();
    json operation = newOperation(newUuid(), "deposit", amount, fee, "PAYMENT_PENDING", now);
    operation["source"] = method;
    operation["canCancel"] = true;
    if (method != "sbp") {
        operation["chargeAmount"] = usdCents(amount + fee);
        operation["chargeCurrency"] = "USD";
    }
    // Half a per cent is rounded up to a whole unit: 1,000 units add 1,199 / 200 = 5, and 1,001
    // add 6. The "crypto" key set here is also how payDeposit and advanceDeposits later tell a
    // coin deposit from the rest.
    if (method == "crypto" && asset) {
        // The invoice adds the provider's half per cent to the estimate.
        operation["crypto"] = cryptoInvoice(*asset, cryptoUnits + (cryptoUnits + 199) / 200);
    } else {
        operation["paymentURL"] = paymentLink(method);
    }
    // payDeposit finds the "payment" and "verification" steps by these codes, so a renamed step
    // must be renamed there too.
    operation["activity"] = activityLog("payment", now, json::array({activityStep("requested", "done", now), activityStep("payment", "current"),
                                                                     activityStep("verification", "waiting"), activityStep("credited", "waiting")}));
    return operation;
}

// Runs from the account request hook, not from a timer: a due deposit is credited when the
// account's next request arrives, and one pass can credit several.
void advanceDeposits(Account &account, State &state)
{
    const double now = state.now();
    for (json &operation : operationsOf(account, state)) {
        // "_progress" holds the time payDeposit was called and marks a deposit that is paid but
        // not yet credited.
        if (operation.value("kind", std::string()) != "deposit" || !operation.contains("_progress"))
            continue;
        const bool crypto = operation.contains("crypto");
        // Paid at 1000, an SBP or card deposit is due at 1030 and a coin one at 1090. A request at
        // exactly that second already credits it.
        const double creditedAt = operation["_progress"].get<double>() + (crypto ? cryptoCreditAfter : fiatCreditAfter);
        if (now < creditedAt)
            continue;
        // Removing the mark is what keeps the next request from crediting the same deposit again.
        operation.erase("_progress");
        operation["status"] = "COMPLETED";
        if (crypto)
            operation["crypto"]["state"] = "finished";
        json steps = json::array();
        for (json step : operation["activity"].value("steps", json::array())) {
            // Steps already done keep their times. The others get the moment the credit fell due,
            // not the time of this request, so the history does not depend on when the client
            // asked.
            if (step.value("state", std::string()) != "done") {
                step["state"] = "done";
                step["at"] = creditedAt;
            }
            steps.push_back(step);
        }
        operation["activity"] = activityLog("credited", creditedAt, steps);

        json &wallet = walletOf(account, state);
        // The amount without the fee: a deposit of 12,350 that cost 12,474 raises each of the
        // three balances by 12,350. A balance the wallet lacks counts as 0.
        const long long amount = operation.value("amount", 0LL);
        for (const char *key : {"balance", "balanceAvailable", "returnableBalance"})
            wallet[key] = wallet.value(key, 0LL) + amount;
        wallet["returnsAvailable"] = true;
        // The payment can now take money back.
        const std::string channel = crypto ? "crypto" : operation.value("source", std::string("sbp"));
        // The destination takes the deposit's own id, which ties a later return to the payment it
        // goes back to, and can take back at most the credited amount.
        json destination{{"id", operation["id"]}, {"channel", channel}, {"availableAmount", amount}, {"created", operation["created"]}};
        if (crypto) {
            const std::string code = operation["crypto"].value("currency", std::string());
            destination["currency"] = code;
            destination["network"] = operation["crypto"].value("network", std::string());
            json &returnAssets = wallet["returnCryptoAssets"];
            if (!returnAssets.is_array())
                returnAssets = json::array();
            // The coin is listed once however many deposits use it. The entry is copied from a
            // different array, so growing returnAssets does not disturb the asset pointer.
            if (const json *asset = findAsset(wallet, "cryptoAssets", code); asset && !findAsset(wallet, "returnCryptoAssets", code))
                returnAssets.push_back(*asset);
        } else {
            destination["currency"] = channel == "stripe" ? "USD" : "RUB";
        }
        json &options = wallet["returnOptions"];
        // A wallet without return options gets the whole object, since the insert below needs
        // "destinations" to be an array.
        if (!options.is_object())
            options = json{{"destinations", json::array()}, {"otherDestinations", json::array()}, {"policy", ""}};
        // Newest first: each credited deposit goes ahead of the earlier ones.
        options["destinations"].insert(options["destinations"].begin(), destination);
        notify(account, state,
               json{{"subject", operation["id"]}, {"kind", "deposit_credited"}, {"level", "success"}, {"title", "Баланс пополнен"},
                    {"message", "Деньги зачислены на баланс Dodazu."}, {"amount", amount}, {"created", creditedAt}});
    }
}

} // namespace

// Marks the deposit as paid and starts the wait; no balance changes until advanceDeposits finds
// the time has come. Expects a deposit from newDeposit that is still unpaid, as another call would
// start the wait afresh.
void payDeposit(Account &, State &state, json &operation)
{
    const double now = state.now();
    operation["paidAt"] = now;
    operation["canCancel"] = false;
    operation["_progress"] = now;
    const bool crypto = operation.contains("crypto");
    operation["status"] = crypto ? "CRYPTO_CONFIRMING" : "PAID";
    if (crypto)
        operation["crypto"]["state"] = "confirming";
    json steps = json::array();
    for (json step : operation["activity"].value("steps", json::array())) {
        const std::string code = step.value("code", std::string());
        // "requested" is done already and "credited" keeps waiting, so after this the one current
        // step is the verification.
        if (code == "payment") {
            step["state"] = "done";
            step["at"] = now;
        } else if (code == "verification") {
            step["state"] = "current";
        }
        steps.push_back(step);
    }
    operation["activity"] = activityLog("verification", now, steps);
}

// The hook credits what is due, the preview only prices, the quote prices and remembers, and the
// deposit uses up that quote. The hook keeps a reference to state, so state must outlive it.
void registerDepositRoutes(Router &router, State &state)
{
    state.onAccountRequest([&state](Account &account) { advanceDeposits(account, state); });

    // Nothing is stored and the id is empty, so a preview cannot be turned into a deposit.
    router.add("POST", "/v1/deposit-preview", Access::Bearer, [](Call &call, Response &res) {
        sendJson(res, 200, depositPricing(call, call.body(), ""));
    });

    router.add("POST", "/v1/deposit-quote", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        json quote = depositPricing(call, body, newUuid());
        // The stored copy carries the "used" mark; the client gets the quote without it.
        json kept = quote;
        kept["used"] = false;
        quotesOf(*call.account)[quote["id"].get<std::string>()] = kept;
        sendJson(res, 200, quote);
    });

    router.add("POST", "/v1/deposits", Access::Bearer, idempotent("idempotency", [](Call &call, Response &res) {
        const json body = call.body();
        Account &account = *call.account;
        State &state = call.state;
        json &wallet = walletOf(account, state);
        // The fee decides which body is accepted: at 1 % a quoteId is required, at any other fee
        // exactKeys refuses it.
        const bool priced = wallet.value("walletServiceFeeBps", 0LL) == 100;
        if (priced)
            call.exactKeys(body, {"amount", "method", "quoteId", "email", "idempotency"}, {"payCurrency"});
        else
            call.exactKeys(body, {"amount", "method", "email", "idempotency"});
        const long long amount = call.integer(body, "amount");
        const std::string method = call.text(body, "method");
        if (!plausibleEmail(call.text(body, "email")))
            throw HttpError{400, "Укажите почту для чека.", "bad_email"};
        if (!wallet.value("paymentsAvailable", false))
            throw HttpError{400, "Оплата временно недоступна.", "payments_unavailable"};
        requireMethod(wallet, method);
        if (priced && (method == "crypto") != body.contains("payCurrency"))
            throw HttpError{400, "Неверный запрос", "bad_request"};

        json operation;
        if (priced) {
            // A reference into the stored quotes, not a copy, so that setting "used" below lasts
            // beyond this request.
            json &quote = liveQuote(account, state, call.text(body, "quoteId"), "wallet_deposit");
            const std::string coin = method == "crypto" ? call.text(body, "payCurrency") : std::string();
            // The client repeats what it was quoted, and all of it must match. For SBP and cards
            // coin is empty, which equals the default for a quote without payCurrency.
            if (quote.value("amount", 0LL) != amount || quote.value("method", std::string()) != method
                || quote.value("payCurrency", std::string()) != coin)
                throw HttpError{400, "Расчёт не соответствует операции. Рассчитайте сумму снова.", "quote_mismatch"};
            if (!quote.value("payable", false))
                throw HttpError{400, "Этой суммы недостаточно для выбранной сети.", "below_minimum"};
            // Looked up again because the wallet may have changed since the quote; a coin no
            // longer listed is refused. The units are computed afresh from the quoted total.
            const json *asset = method == "crypto" ? &assetOrFail(wallet, coin) : nullptr;
            const long long units = asset ? cryptoPrice(*asset, quote.value("total", 0LL)).units : 0;
            operation = newDeposit(state, amount, quote.value("serviceFee", 0LL), method, asset, units);
            // Set only after every check has passed and the deposit is built, so a refused request
            // leaves the quote usable.
            quote["used"] = true;
        } else {
            // No pricing has run on this path, so the limits must be checked here; a quoted amount
            // passed them when it was priced.
            requireAmount(amount);
            const long long fee = percentOf(amount, static_cast<int>(wallet.value("walletServiceFeeBps", 0LL)));
            const json assets = wallet.value("cryptoAssets", json::array());
            if (method == "crypto" && assets.empty())
                throw HttpError{400, "Этот способ оплаты недоступен.", "method_unavailable"};
            // This body has no payCurrency, so the wallet's first coin is used; the check above
            // makes sure there is one. assets is a local copy that lives until newDeposit has read
            // the entry.
            const json *asset = method == "crypto" ? &assets[0] : nullptr;
            const long long units = asset ? cryptoPrice(*asset, amount + fee).units : 0;
            operation = newDeposit(state, amount, fee, method, asset, units);
        }
        // The list gets its own copy; the local one then serves only for the answer.
        operationsOf(account, state).push_back(operation);
        sendJson(res, 200, operationAnswer(operation, true));
    }));
}

} // namespace dbl
