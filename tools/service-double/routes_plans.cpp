// Plans and the plan comparison:
//   POST /v1/subscription-quote {"plan","payCurrency"}   a crypto price
//   POST /v1/subscriptions {"plan","method","email","idempotency"[,"payCurrency","quoteId"]}
//   POST /v1/benefits {"amount","method"}
// Lite costs 99 ₽ and Ultra 249 ₽ for 30 days; no plan can be bought while a
// paid one runs. Paid from the balance ("wallet") it is charged and set at
// once; SBP and card subscriptions wait on their payment page and crypto ones
// on an invoice made from the quote, until paid (a test control).
#include "WalletState.h"

namespace dbl {

namespace {

constexpr double subscriptionQuoteLifetime = 600;
constexpr double planPeriod = 30 * 86400.0;

void requirePlan(const std::string &plan)
{
    if (plan != "lite" && plan != "ultra")
        throw HttpError{400, "Выберите тариф Lite или Ultra.", "bad_plan"};
}

void requireNoRunningPlan(const json &wallet, double now)
{
    if (activePlan(wallet, now) != "standard")
        throw HttpError{409, "Новый тариф можно подключить после окончания текущего периода.", "plan_active"};
}

const json &subscriptionAsset(const json &wallet, const std::string &code)
{
    if (!wallet.value("cryptoAvailable", false))
        throw HttpError{400, "Оплата криптовалютой сейчас недоступна.", "method_unavailable"};
    const json *asset = findAsset(wallet, "cryptoAssets", code);
    if (!asset)
        throw HttpError{400, "Выберите монету и сеть.", "bad_currency"};
    return *asset;
}

void startPlan(Account &account, State &state, const std::string &plan, double at, const std::string &operationId)
{
    json &wallet = walletOf(account, state);
    wallet["plan"] = plan;
    wallet["expires"] = at + planPeriod;
    wallet["periodUsed"] = 0;
    wallet["dayUsed"] = 0;
    notify(account, state,
           json{{"subject", operationId}, {"kind", "subscription_activated"}, {"level", "success"}, {"title", "Тариф подключён"},
                {"message", "Тариф действует 30 дней. Комиссия уже считается по новым условиям."}, {"amount", planPrice(plan)},
                {"created", at}});
}

std::string planTitle(const std::string &plan)
{
    return plan == "lite" ? "Lite" : "Ultra";
}

} // namespace

void paySubscription(Account &account, State &state, json &operation)
{
    const double now = state.now();
    operation["status"] = "COMPLETED";
    operation["paidAt"] = now;
    operation["canCancel"] = false;
    if (operation.contains("crypto"))
        operation["crypto"]["state"] = "finished";
    operation["activity"] = activityLog("credited", now, json::array({activityStep("requested", "done", operation.value("created", now)),
                                                                      activityStep("payment", "done", now)}));
    startPlan(account, state, operation.value("plan", std::string("lite")), now, operation.value("id", std::string()));
}

void registerPlanRoutes(Router &router, State &)
{
    router.add("POST", "/v1/subscription-quote", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"plan", "payCurrency"});
        const std::string plan = call.text(body, "plan");
        requirePlan(plan);
        json &wallet = walletOf(*call.account, call.state);
        if (!wallet.value("paymentsAvailable", false) || wallet.value("mode", std::string()) != "live")
            throw HttpError{400, "Оплата временно недоступна.", "payments_unavailable"};
        const json &asset = subscriptionAsset(wallet, call.text(body, "payCurrency"));
        requireNoRunningPlan(wallet, call.state.now());
        const long long price = planPrice(plan);
        const CryptoPrice crypto = cryptoPrice(asset, price);
        json quote{{"id", newUuid()},
                   {"kind", "crypto_subscription"},
                   {"amount", price},
                   {"total", price},
                   {"serviceFee", 0},
                   {"expires", call.state.now() + subscriptionQuoteLifetime},
                   {"chargeAmount", usdCents(price)},
                   {"chargeCurrency", "USD"},
                   {"payCurrency", asset.value("code", std::string())},
                   {"network", asset.value("network", std::string())},
                   {"estimatedCryptoAmount", unitsText(crypto.units, crypto.decimals)},
                   {"method", "crypto"},
                   {"payable", true}};
        json kept = quote;
        kept["plan"] = plan;
        kept["used"] = false;
        quotesOf(*call.account)[quote["id"].get<std::string>()] = kept;
        sendJson(res, 200, quote);
    });

    router.add("POST", "/v1/subscriptions", Access::Bearer, idempotent("idempotency", [](Call &call, Response &res) {
        const json body = call.body();
        const std::string method = call.text(body, "method");
        if (method == "crypto")
            call.exactKeys(body, {"plan", "method", "email", "idempotency", "payCurrency", "quoteId"});
        else
            call.exactKeys(body, {"plan", "method", "email", "idempotency"});
        const std::string plan = call.text(body, "plan");
        const std::string email = call.text(body, "email");
        requirePlan(plan);
        Account &account = *call.account;
        State &state = call.state;
        json &wallet = walletOf(account, state);
        const double now = state.now();
        if (!wallet.value("paymentsAvailable", false))
            throw HttpError{400, "Оплата временно недоступна.", "payments_unavailable"};
        const bool open = (method == "wallet" && wallet.value("walletSubscriptionAvailable", false)) || method == "sbp"
            || (method == "stripe" && wallet.value("stripeAvailable", false)) || (method == "crypto" && wallet.value("cryptoAvailable", false));
        if (!open)
            throw HttpError{400, "Этот способ оплаты недоступен.", "method_unavailable"};
        if (!email.empty() && !plausibleEmail(email))
            throw HttpError{400, "Укажите почту для чека.", "bad_email"};
        requireNoRunningPlan(wallet, now);
        const long long price = planPrice(plan);

        json operation = newOperation(newUuid(), "subscription", price, 0, "PAYMENT_PENDING", now);
        operation["plan"] = plan;
        operation["source"] = method;
        if (method == "wallet") {
            if (wallet.value("balanceAvailable", 0LL) < price)
                throw HttpError{400, "Недостаточно средств на балансе Dodazu.", "insufficient_funds"};
            wallet["balance"] = wallet.value("balance", 0LL) - price;
            wallet["balanceAvailable"] = wallet.value("balanceAvailable", 0LL) - price;
            operationsOf(account, state).push_back(operation);
            json &kept = operationsOf(account, state).back();
            paySubscription(account, state, kept);
            sendJson(res, 200, operationAnswer(kept, true));
            return;
        }
        if (method == "crypto") {
            json &quote = liveQuote(account, state, call.text(body, "quoteId"), "crypto_subscription");
            if (quote.value("plan", std::string()) != plan || quote.value("payCurrency", std::string()) != call.text(body, "payCurrency"))
                throw HttpError{400, "Расчёт не соответствует операции. Рассчитайте сумму снова.", "quote_mismatch"};
            const json &asset = subscriptionAsset(wallet, quote.value("payCurrency", std::string()));
            const CryptoPrice crypto = cryptoPrice(asset, price);
            operation["crypto"] = cryptoInvoice(asset, crypto.units + (crypto.units + 199) / 200);
            operation["chargeAmount"] = quote["chargeAmount"];
            operation["chargeCurrency"] = "USD";
            quote["used"] = true;
        } else {
            operation["paymentURL"] = paymentLink(method);
            if (method == "stripe") {
                operation["chargeAmount"] = usdCents(price);
                operation["chargeCurrency"] = "USD";
            }
        }
        operation["canCancel"] = true;
        operation["note"] = "Тариф " + planTitle(plan) + " включится сразу после оплаты.";
        operation["activity"] = activityLog("payment", now, json::array({activityStep("requested", "done", now), activityStep("payment", "current")}));
        operationsOf(account, state).push_back(operation);
        sendJson(res, 200, operationAnswer(operation, true));
    }));

    router.add("POST", "/v1/benefits", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"amount", "method"});
        const long long amount = call.integer(body, "amount");
        const std::string method = call.text(body, "method");
        if (amount < 10000 || amount > 1500000)
            throw HttpError{400, "Введите сумму от 100 до 15 000 ₽.", "amount_out_of_range"};
        if (method != "sbp" && method != "card" && method != "wallet")
            throw HttpError{400, "Этот способ оплаты недоступен.", "method_unavailable"};
        const json &wallet = walletOf(*call.account, call.state);
        const std::string current = activePlan(wallet, call.state.now());
        json rows = json::array();
        for (const std::string plan : {"standard", "lite", "ultra"}) {
            const bool running = plan == current;
            const SteamPrice price = steamPrice(wallet, plan, method, amount, !running);
            const long long subscription = running || plan == "standard" ? 0 : planPrice(plan);
            rows.push_back(json{{"plan", plan},
                                {"fee", price.fee},
                                {"bonus", 0},
                                {"subscription", subscription},
                                {"total", amount + price.fee + subscription},
                                {"promo", price.firstFree},
                                {"available", running || current == "standard"}});
        }
        sendJson(res, 200, json{{"rows", rows}});
    });
}

} // namespace dbl
