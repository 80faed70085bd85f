// Balance returns:
//   POST /v1/return-quote {"amount","cryptoAddresses","destination"}
//   POST /v1/returns {"idempotency","quoteId","consent"}
//   GET  /v1/returns/{id}, POST /v1/returns/{id}/cancel  (body {})
// A submission is idempotent by its key (Idempotency.cpp): sent again, a
// return made under the key is answered again, also when its first answer
// never arrived; while the first is still worked on the answer is a 409
// "idempotency_in_progress"; with no return made and its quote expired or
// used, it is the quote's rejection (409 "quote_expired_before_init").
// A return goes back through the payments that brought the money in: the
// destination "auto" spreads it over them in the order the account state
// lists them, a destination id sends it through that payment alone, and a
// crypto payment needs the address for its asset. The service's fee is 1 %
// rounded half up, shared over the parts. A quote lives five minutes and
// makes one return; a return reserves its amount at once, is handed to the
// payment providers 60 s later and succeeds 180 s after it was made; until
// the hand-over it can be cancelled, which restores the money. Creating a
// return needs a launch confirmed by a code or a sign-in.
#include "WalletState.h"

#include <algorithm>

namespace dbl {

bool runConfirmedByPin(const Account &account, const std::string &runId);
long long assetUnitsFor(long long kopecks, long long rate, int decimals, bool roundUp);

namespace {

constexpr double returnQuoteLifetime = 300;
constexpr double handedOverAfter = 60;
constexpr double succeededAfter = 180;

json &destinationsOf(json &wallet)
{
    json &options = wallet["returnOptions"];
    if (!options.is_object())
        options = json{{"destinations", json::array()}, {"otherDestinations", json::array()}, {"policy", ""}};
    if (!options["destinations"].is_array())
        options["destinations"] = json::array();
    return options["destinations"];
}

json *destinationById(json &wallet, const std::string &id)
{
    for (json &destination : destinationsOf(wallet)) {
        if (destination.value("id", std::string()) == id)
            return &destination;
    }
    return nullptr;
}

bool returnChannel(const std::string &channel)
{
    return channel == "sbp" || channel == "stripe" || channel == "crypto";
}

std::string tickerOf(const std::string &code)
{
    for (const char *prefix : {"usdt", "usdc", "eth", "bnb"}) {
        if (code.rfind(prefix, 0) == 0) {
            std::string out = prefix;
            std::transform(out.begin(), out.end(), out.begin(), ::toupper);
            return out;
        }
    }
    std::string out = code;
    std::transform(out.begin(), out.end(), out.begin(), ::toupper);
    return out;
}

// One payout: what the recipient gets after the processor's or network's fee.
json returnPart(json &wallet, const json &destination, long long gross, long long fee, const json &addresses)
{
    const std::string channel = destination.value("channel", std::string());
    const long long net = gross - fee;
    json part{{"operation", destination["id"]}, {"channel", channel}, {"gross", gross}, {"fee", fee}, {"net", net}};
    if (channel == "sbp") {
        part.update(json{{"receiveAmount", std::to_string(net)}, {"receiveCurrency", "RUB"}, {"receiveDecimals", 2},
                         {"processorFee", "0"}, {"processorFeeCurrency", "RUB"}});
    } else if (channel == "stripe") {
        const long long cents = usdCents(net) - 35;
        if (cents < 1)
            throw HttpError{400, "Сумма слишком мала для возврата на карту.", "amount_too_small"};
        part.update(json{{"receiveAmount", std::to_string(cents)}, {"receiveCurrency", "USD"}, {"receiveDecimals", 2},
                         {"processorFee", "35"}, {"processorFeeCurrency", "USD"}});
    } else {
        const std::string code = destination.value("currency", std::string());
        const json *asset = findAsset(wallet, "returnCryptoAssets", code);
        if (!asset)
            asset = findAsset(wallet, "cryptoAssets", code);
        const int decimals = asset ? asset->value("decimals", 6) : 6;
        const long long rate = rateOf(code) ? rateOf(code) : 10000000;
        const long long units = assetUnitsFor(net, rate, decimals, false);
        long long networkFee = 1;
        for (int i = 0; i < decimals; ++i)
            networkFee *= 10;
        if (code.rfind("usdt", 0) != 0 && code.rfind("usdc", 0) != 0)
            networkFee = assetUnitsFor(10000, rate, decimals, true);
        if (units - networkFee < 1)
            throw HttpError{400, "Сумма слишком мала для выплаты в криптовалюте.", "amount_too_small"};
        const std::string ticker = tickerOf(code);
        part.update(json{{"receiveAmount", std::to_string(units - networkFee)}, {"receiveCurrency", ticker}, {"receiveDecimals", decimals},
                         {"processorFee", std::to_string(networkFee)}, {"processorFeeCurrency", ticker},
                         {"network", destination.value("network", std::string())}, {"address", addresses.value(code, std::string())}});
    }
    return part;
}

// The fee shared over the parts by their gross, the rest of the rounding on
// the largest part, so that every part keeps fee < gross.
void shareFee(std::vector<std::pair<const json *, long long>> &grosses, long long amount, long long serviceFee, std::vector<long long> &fees)
{
    fees.clear();
    long long given = 0;
    size_t largest = 0;
    for (size_t i = 0; i < grosses.size(); ++i) {
        fees.push_back(grosses[i].second * serviceFee / amount);
        given += fees.back();
        if (grosses[i].second > grosses[largest].second)
            largest = i;
    }
    fees[largest] += serviceFee - given;
}

json &returnOrFail(Call &call)
{
    for (json &item : returnsOf(*call.account, call.state)) {
        if (item.value("id", std::string()) == call.params.at("id"))
            return item;
    }
    throw HttpError{404, "Возврат не найден.", "return_not_found"};
}

json returnAnswer(const json &item)
{
    return operationAnswer(item, true);
}

void setOperationStatus(Account &account, State &state, const std::string &id, const std::string &status)
{
    if (json *operation = findOperation(account, state, id))
        (*operation)["status"] = status;
}

void advanceReturns(Account &account, State &state)
{
    const double now = state.now();
    for (json &item : returnsOf(account, state)) {
        if (!item.contains("_progress"))
            continue;
        const double made = item["_progress"].get<double>();
        const std::string id = item.value("id", std::string());
        if (now >= made + handedOverAfter && item["activity"].value("code", std::string()) == "processing") {
            const double at = made + handedOverAfter;
            item["activity"] = activityLog("provider", at, json::array({activityStep("requested", "done", made), activityStep("reserved", "done", made),
                                                                        activityStep("provider", "current"), activityStep("returned", "waiting")}));
            item["cancellation"]["canRequest"] = false;
            for (json &part : item["parts"])
                part["state"] = "SENT";
        }
        if (now >= made + succeededAfter) {
            const double at = made + succeededAfter;
            item.erase("_progress");
            item["status"] = "SUCCEEDED";
            item["activity"] = activityLog("returned", at, json::array({activityStep("requested", "done", made), activityStep("reserved", "done", made),
                                                                        activityStep("provider", "done", made + handedOverAfter),
                                                                        activityStep("returned", "done", at)}));
            setOperationStatus(account, state, id, "RETURN_SUCCEEDED");
            notify(account, state,
                   json{{"subject", id}, {"kind", "return_succeeded"}, {"level", "success"}, {"title", "Возврат выполнен"},
                        {"message", "Провайдер подтвердил возврат. Срок зачисления зависит от банка или сети."},
                        {"amount", item.value("net", 0LL)}, {"created", at}});
        }
    }
}

} // namespace

json &returnsOf(Account &account, State &state)
{
    if (!account.data.contains("returns")) {
        const json seeded = walletOf(account, state).value("balanceReturns", json::array());
        account.data["returns"] = seeded.is_array() ? seeded : json::array();
    }
    return account.data["returns"];
}

void registerReturnRoutes(Router &router, State &state)
{
    state.onAccountRequest([&state](Account &account) { advanceReturns(account, state); });

    router.add("POST", "/v1/return-quote", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"amount", "cryptoAddresses", "destination"});
        const long long amount = call.integer(body, "amount");
        const std::string destination = call.text(body, "destination");
        const json addresses = body["cryptoAddresses"];
        Account &account = *call.account;
        State &state = call.state;
        json &wallet = walletOf(account, state);
        if (!addresses.is_object())
            throw HttpError{400, "Неверный запрос", "bad_request"};
        for (const auto &[code, address] : addresses.items()) {
            if (!address.is_string() || !findAsset(wallet, "returnCryptoAssets", code))
                throw HttpError{400, "Неверный запрос", "bad_request"};
        }
        if (!account.confirmedRuns.count(call.runId))
            throw HttpError{403, "Подтвердите вход, чтобы вернуть средства.", "reauth_required"};
        if (!wallet.value("returnsAvailable", false))
            throw HttpError{400, "Возврат средств сейчас недоступен.", "returns_unavailable"};
        if (amount < 100 || amount > 1500000)
            throw HttpError{400, "Проверьте сумму возврата.", "amount_out_of_range"};
        if (amount > wallet.value("returnableBalance", 0LL) || amount > wallet.value("balanceAvailable", 0LL))
            throw HttpError{400, "Сумма больше доступной к возврату.", "amount_exceeds_returnable"};

        // Where the money goes, and how much through each payment.
        std::vector<std::pair<const json *, long long>> grosses;
        bool addressMissing = false;
        const auto addressFor = [&](const json &d) -> std::string {
            const std::string code = d.value("currency", std::string());
            return addresses.contains(code) ? addresses[code].get<std::string>() : std::string();
        };
        const auto usable = [&](const json &d) {
            if (d.value("channel", std::string()) != "crypto")
                return true;
            const std::string address = addressFor(d);
            if (address.empty()) {
                addressMissing = true;
                return false;
            }
            if (!plausibleAddress(d.value("network", std::string()), address))
                throw HttpError{400, "Проверьте адрес возврата.", "bad_address"};
            return true;
        };
        if (destination == "auto") {
            long long left = amount;
            for (const json &d : destinationsOf(wallet)) {
                const long long available = d.value("availableAmount", 0LL);
                if (left == 0 || available <= 0 || !returnChannel(d.value("channel", std::string())) || !usable(d))
                    continue;
                grosses.emplace_back(&d, std::min(left, available));
                left -= grosses.back().second;
            }
            if (left > 0)
                throw HttpError{400, addressMissing ? "Укажите адрес возврата для криптовалюты." : "Сумма больше доступной к возврату.",
                                addressMissing ? "crypto_address_required" : "amount_exceeds_returnable"};
        } else {
            const json *d = destinationById(wallet, destination);
            if (!d || !returnChannel(d->value("channel", std::string())) || d->value("availableAmount", 0LL) <= 0)
                throw HttpError{400, "Этот способ возврата недоступен.", "destination_unavailable"};
            if (!usable(*d))
                throw HttpError{400, "Укажите адрес возврата для криптовалюты.", "crypto_address_required"};
            if (d->value("availableAmount", 0LL) < amount)
                throw HttpError{400, "Через этот платёж можно вернуть меньшую сумму.", "destination_insufficient"};
            grosses.emplace_back(d, amount);
        }
        const long long serviceFee = (amount + 50) / 100;
        std::vector<long long> fees;
        shareFee(grosses, amount, serviceFee, fees);
        json parts = json::array();
        for (size_t i = 0; i < grosses.size(); ++i)
            parts.push_back(returnPart(wallet, *grosses[i].first, grosses[i].second, fees[i], addresses));
        json quote{{"id", newUuid()},       {"amount", amount}, {"serviceFee", serviceFee},
                   {"net", amount - serviceFee}, {"parts", parts}, {"expires", state.now() + returnQuoteLifetime}};
        json kept = quote;
        kept["kind"] = "return";
        kept["used"] = false;
        quotesOf(account)[quote["id"].get<std::string>()] = kept;
        sendJson(res, 200, quote);
    });

    router.add("POST", "/v1/returns", Access::Bearer, idempotent("idempotency", [](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"idempotency", "quoteId", "consent"});
        if (call.text(body, "consent") != "wallet-return-v1")
            throw HttpError{400, "Подтвердите условия возврата.", "consent_required"};
        Account &account = *call.account;
        State &state = call.state;
        if (!account.confirmedRuns.count(call.runId) || runConfirmedByPin(account, call.runId))
            throw HttpError{403, "Подтвердите вход кодом из письма.", "reauth_required"};
        json &quote = liveQuote(account, state, call.text(body, "quoteId"), "return");
        json &wallet = walletOf(account, state);
        const long long amount = quote.value("amount", 0LL);
        if (amount > wallet.value("returnableBalance", 0LL) || amount > wallet.value("balanceAvailable", 0LL))
            throw HttpError{400, "Сумма больше доступной к возврату.", "amount_exceeds_returnable"};
        for (const json &part : quote["parts"]) {
            const json *d = destinationById(wallet, part.value("operation", std::string()));
            if (!d || d->value("availableAmount", 0LL) < part.value("gross", 0LL))
                throw HttpError{400, "Этот способ возврата недоступен.", "destination_unavailable"};
        }

        quote["used"] = true;
        const double now = state.now();
        const std::string id = newUuid();
        json parts = quote["parts"];
        for (json &part : parts) {
            part["state"] = "PENDING";
            json *d = destinationById(wallet, part.value("operation", std::string()));
            (*d)["availableAmount"] = d->value("availableAmount", 0LL) - part.value("gross", 0LL);
        }
        for (const char *key : {"balance", "balanceAvailable", "returnableBalance"})
            wallet[key] = wallet.value(key, 0LL) - amount;
        json item{{"id", id},
                  {"amount", amount},
                  {"serviceFee", quote["serviceFee"]},
                  {"net", quote["net"]},
                  {"parts", parts},
                  {"created", now},
                  {"status", "PROCESSING"},
                  {"activity", activityLog("processing", now, json::array({activityStep("requested", "done", now), activityStep("reserved", "done", now),
                                                                           activityStep("provider", "waiting"), activityStep("returned", "waiting")}))},
                  {"cancellation", json{{"requested", false}, {"completed", false}, {"canRequest", true}}},
                  {"_progress", now},
                  {"_listed", !account.data.value("_unlistNewReturns", false)}};
        json &returns = returnsOf(account, state);
        returns.insert(returns.begin(), item);
        json operation = newOperation(id, "return", amount, quote.value("serviceFee", 0LL), "RETURN_PROCESSING", now);
        operation["total"] = amount;
        operation["source"] = "wallet";
        operationsOf(account, state).push_back(operation);
        sendJson(res, 200, returnAnswer(item));
    }));

    router.add("GET", "/v1/returns/{id}", Access::Bearer, [](Call &call, Response &res) {
        sendJson(res, 200, returnAnswer(returnOrFail(call)));
    });

    router.add("POST", "/v1/returns/{id}/cancel", Access::Bearer, [](Call &call, Response &res) {
        call.exactKeys(call.body(), {});
        json &item = returnOrFail(call);
        Account &account = *call.account;
        State &state = call.state;
        if (!account.confirmedRuns.count(call.runId))
            throw HttpError{403, "Подтвердите вход, чтобы отменить возврат.", "reauth_required"};
        if (!item.contains("cancellation") || !item["cancellation"].value("canRequest", false))
            throw HttpError{409, "Выплата уже отправлена, отменить возврат нельзя.", "return_not_cancellable"};
        const double now = state.now();
        const double made = item.value("created", now);
        item.erase("_progress");
        item["status"] = "CANCELLED";
        item["cancellation"] = json{{"requested", true}, {"completed", true}, {"canRequest", false}, {"reason", "Возврат отменён по вашему запросу."}};
        item["activity"] = activityLog("restored", now, json::array({activityStep("requested", "done", made), activityStep("reserved", "done", made),
                                                                     activityStep("cancelled", "done", now)}));
        json &wallet = walletOf(account, state);
        const long long amount = item.value("amount", 0LL);
        for (const char *key : {"balance", "balanceAvailable", "returnableBalance"})
            wallet[key] = wallet.value(key, 0LL) + amount;
        for (const json &part : item["parts"]) {
            if (json *d = destinationById(wallet, part.value("operation", std::string())))
                (*d)["availableAmount"] = d->value("availableAmount", 0LL) + part.value("gross", 0LL);
        }
        setOperationStatus(account, state, item.value("id", std::string()), "RETURN_FAILED");
        notify(account, state,
               json{{"subject", item["id"]}, {"kind", "return_cancelled"}, {"level", "warning"}, {"title", "Возврат отменён"},
                    {"message", "Возврат отменён. Средства восстановлены в Dodazu."}, {"amount", amount}, {"created", now}});
        sendJson(res, 200, returnAnswer(item));
    });

    // ?account=: every return of the account, listed in its state or not,
    // newest first, as the return endpoints answer them.
    router.control("GET", "/__double/returns", [&state](Call &call, Response &res) {
        const auto wanted = call.query.find("account");
        if (wanted == call.query.end())
            throw HttpError{400, "account required", "bad_request"};
        Account &account = accountById(state, wanted->second);
        json out = json::array();
        for (const json &item : returnsOf(account, state))
            out.push_back(returnAnswer(item));
        sendJson(res, 200, out);
    });

    // {"account", "id", "listed": false}: the account state leaves that
    // return out (true lists it again); {"account", "newReturns": false}:
    // returns made from now on start unlisted.
    router.control("POST", "/__double/returns/listing", [&state](Call &call, Response &res) {
        const json body = call.body();
        Account &account = accountById(state, call.text(body, "account"));
        if (body.contains("newReturns"))
            account.data["_unlistNewReturns"] = !call.flag(body, "newReturns");
        if (body.contains("id")) {
            const std::string id = call.text(body, "id");
            bool found = false;
            for (json &item : returnsOf(account, state)) {
                if (item.value("id", std::string()) == id) {
                    item["_listed"] = call.flag(body, "listed");
                    found = true;
                }
            }
            if (!found)
                throw HttpError{404, "no such return", "not_found"};
        }
        sendJson(res, 200, json{{"ok", true}});
    });
}

} // namespace dbl
