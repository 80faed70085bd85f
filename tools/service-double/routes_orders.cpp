// Steam top-ups: the quote, the order and the actions on an order.
//   POST /v1/quote {"login","amount","method","useBonus","deferred","promoCode"}
//   POST /v1/orders {"quoteId","email","idempotency"[,"deferredConsent"]}
//   POST /v1/orders/{id}/refresh, /cancel, /cancel-queue   (body {})
// A quote lives five minutes and makes one order. An order paid from the
// balance is debited at once and goes to PAID without a payment link; the
// others wait for payment on the bank's or the SBP page (a test control pays
// them). Paid top-ups move PAID → TOPUP_PROCESSING → COMPLETED on the
// double's clock (20 s and 60 s after payment); a deferred one waits in the
// queue until a control releases it.
#include "WalletState.h"

#include <algorithm>

namespace dbl {

namespace {

// Seconds added to the clock when the quote is made and kept as an absolute "expires".
constexpr double quoteLifetime = 300;
// Both delays run from the same "_progress" moment, not one after the other: an order started at
// 1000 is processing from 1020 and completed at 1060.
constexpr double processingAfter = 20;
constexpr double completedAfter = 60;

// Shared by all accounts. A code that maps to false is known but withdrawn; the quote refuses it
// just like an unknown one.
std::map<std::string, bool> g_promoCodes; // code → usable now

// Assigns the whole map, so codes added by a seed disappear on reset instead of leaking into the
// next test.
void defaultPromoCodes()
{
    g_promoCodes = {{"DODAZU", true}};
}

// For the routes with {id} in their path. The handlers change the operation through the reference
// returned here.
json &orderOrFail(Call &call)
{
    json *operation = findOperation(*call.account, call.state, call.params.at("id"));
    if (!operation)
        throw HttpError{404, "Операция не найдена", "order_not_found"};
    return *operation;
}

// True only before payment, which is why cancelling moves no money. The control that pays an order
// uses it too, as its test for one that awaits payment.
bool cancellable(const json &operation)
{
    const std::string status = operation.at("status");
    return status == "PAYMENT_CREATING" || status == "PAYMENT_PENDING";
}

bool savedLogin(json &wallet, const std::string &login)
{
    // On a wallet without "accounts" this subscript adds a null member; is_array then fails and no
    // login counts as saved.
    const json &accounts = wallet["accounts"];
    return accounts.is_array()
        && std::any_of(accounts.begin(), accounts.end(), [&](const json &a) { return a.value("login", std::string()) == login; });
}

// A quote as POST /v1/quote answers it.
json steamQuoteAnswer(const std::string &id, const json &quote)
{
    // Members are picked one by one, so the stored "kind" and "used" stay out of the answer. The
    // quote must hold each of them, as steamQuote's result does.
    json out{{"id", id},
             {"login", quote["login"]},
             {"amount", quote["amount"]},
             {"fee", quote["fee"]},
             {"bonusUsed", quote["bonusUsed"]},
             {"total", quote["total"]},
             {"method", quote["method"]},
             {"promo", quote["promo"]},
             {"expires", quote["expires"]},
             {"mode", quote["mode"]},
             {"deferred", quote["deferred"]}};
    // The stored quote keeps an empty code; the answer carries the member only when a code was
    // given.
    if (quote.value("promoCode", std::string()) != "")
        out["promoCode"] = quote["promoCode"];
    return out;
}

// Prices a top-up without checking anything: the quote route validates first, the control on
// purpose does not. The result is what the order later charges, with no second calculation.
json steamQuote(json &wallet, State &state, const std::string &login, long long amount, const std::string &method, bool useBonus,
                bool deferred, const std::string &promoCode)
{
    const SteamPrice price = steamPrice(wallet, activePlan(wallet, state.now()), method, amount, false);
    const bool promo = !promoCode.empty();
    // A promo code waives the whole fee; whether the code is usable is the caller's concern.
    const long long fee = promo ? 0 : price.fee;
    // Bonuses pay for the fee only, never for the amount. Amount 100000, fee 5000 and bonus 3000
    // give bonusUsed 3000 and total 102000; with a promo code the fee is 0, no bonus is used and
    // the total is 100000.
    const long long bonusUsed = useBonus ? std::min(wallet.value("bonus", 0LL), fee) : 0;
    return json{{"kind", "steam"},         {"login", login},   {"amount", amount},       {"fee", fee},
                {"bonusUsed", bonusUsed},  {"total", amount + fee - bonusUsed},          {"method", method},
                {"promo", promo},          {"promoCode", promoCode},                     {"deferred", deferred},
                {"expires", state.now() + quoteLifetime},    {"mode", "live"},        {"used", false}};
}

// Counts Steam operations that are both PAID and deferred. Released ones are in TOPUP_PROCESSING
// and cancelled ones REFUNDED, so they drop out by status alone.
int queuedAhead(Account &account, State &state)
{
    int queued = 0;
    for (const json &operation : operationsOf(account, state)) {
        if (operation.value("kind", std::string()) == "steam" && operation.value("status", std::string()) == "PAID"
            && operation.value("deferred", false))
            ++queued;
    }
    return queued;
}

// The payment went through: paid now, in the queue when deferred.
void paySteam(Account &account, State &state, json &operation)
{
    // Neither takes money nor starts the clock: the order route debits the wallet before calling,
    // and both callers set "_progress" afterwards.
    const double now = state.now();
    operation["status"] = "PAID";
    operation["paidAt"] = now;
    // Once paid, the plain cancel is closed; only a deferred order gets another way out, through
    // "canCancelQueued".
    operation["canCancel"] = false;
    json &wallet = walletOf(account, state);
    wallet["firstEligible"] = false;
    // An operation without "created" shows its request at the moment of payment.
    const double requested = operation.value("created", now);
    // A deferred order stops at "queued", with the provider step still waiting; advanceSteam
    // leaves it there until the release control changes its status.
    if (operation.value("deferred", false)) {
        operation["queuePosition"] = queuedAhead(account, state) + 1;
        operation["canCancelQueued"] = true;
        operation["activity"] = activityLog("queued", now, json::array({activityStep("requested", "done", requested), activityStep("payment", "done", now),
                                                                        activityStep("queued", "current"), activityStep("provider", "waiting")}));
        return;
    }
    operation["activity"] = activityLog("provider", now, json::array({activityStep("requested", "done", requested), activityStep("payment", "done", now),
                                                                      activityStep("provider", "current")}));
}

// Paid top-ups on the double's clock.
void advanceSteam(Account &account, State &state)
{
    // No timer runs: operations catch up when the account makes a request, and the times written
    // are those at which the steps were due, not the time of the request.
    const double now = state.now();
    for (json &operation : operationsOf(account, state)) {
        // Without "_progress" an operation stands still, such as one still unpaid or one already
        // completed.
        if (operation.value("kind", std::string()) != "steam" || !operation.contains("_progress"))
            continue;
        const std::string status = operation.value("status", std::string());
        if (status == "PAID" && operation.value("deferred", false))
            continue; // in the queue until released
        const double since = operation["_progress"].get<double>();
        // If the last request came 5 s after payment and the next comes after 90 s, this step and
        // the one below both run in one pass, because the status is read again there.
        if ((status == "PAID" || status == "SUBMITTING") && now >= since + processingAfter) {
            operation["status"] = "TOPUP_PROCESSING";
            operation["activity"]["updatedAt"] = since + processingAfter;
        }
        if (operation.value("status", std::string()) == "TOPUP_PROCESSING" && now >= since + completedAfter) {
            // The due moment, used for the steps, the activity and the notification alike: started
            // at 1000 and noticed at 1090, it still says 1060.
            const double done = since + completedAfter;
            operation["status"] = "COMPLETED";
            // With the mark gone later passes skip the operation, so its amount is added to the
            // wallet's totals only once.
            operation.erase("_progress");
            json steps = json::array();
            for (json step : operation["activity"].value("steps", json::array())) {
                // Steps already done keep their own times; the remaining ones are closed with the
                // completion time.
                if (step.value("state", std::string()) != "done") {
                    step["state"] = "done";
                    step["at"] = done;
                }
                steps.push_back(step);
            }
            operation["activity"] = activityLog("credited", done, steps);
            json &wallet = walletOf(account, state);
            const long long amount = operation.value("amount", 0LL);
            // The period and day counters grow by the amount that reaches Steam, the month's
            // spending by what was paid. For amount 100000 and total 105000 they rise by 100000
            // and 105000.
            wallet["periodUsed"] = wallet.value("periodUsed", 0LL) + amount;
            wallet["dayUsed"] = wallet.value("dayUsed", 0LL) + amount;
            wallet["monthSpent"] = wallet.value("monthSpent", 0LL) + operation.value("total", 0LL);
            // The status is already COMPLETED here, so an account whose notifications are first
            // made by this call can have this completion seeded; notify() then finds the same
            // subject and kind and adds no second one.
            notify(account, state,
                   json{{"subject", operation["id"]}, {"kind", "order_completed"}, {"level", "success"}, {"title", "Заказ выполнен"},
                        {"message", "Steam пополнен. Проверьте баланс в приложении Steam."}, {"amount", amount}, {"created", done}});
        }
    }
}

} // namespace

// Declared outside the unnamed namespace: inside it these would be separate functions local to
// this file, and the calls below would have no definition to link to.
void payDeposit(Account &account, State &state, json &operation);
void paySubscription(Account &account, State &state, json &operation);

// A control: pays an order waiting for payment, whatever it bought.
void payOperation(Account &account, State &state, json &operation)
{
    // Any kind other than the two named, a missing one included, is paid as a Steam top-up.
    const std::string kind = operation.value("kind", std::string());
    if (kind == "deposit") {
        payDeposit(account, state, operation);
    } else if (kind == "subscription") {
        paySubscription(account, state, operation);
    } else {
        paySteam(account, state, operation);
        // Starts the clock for top-ups only, since advanceSteam passes over other kinds. On a
        // deferred order the mark has no effect until release, which sets it anew.
        operation["_progress"] = state.now();
    }
}

void registerOrderRoutes(Router &router, State &state)
{
    // Filled at registration as well, so the default code works before any reset has run.
    defaultPromoCodes();
    state.onReset(defaultPromoCodes);
    // {"promoCodes": {"CODE": true|false}}: codes the quote takes; false
    // marks a code withdrawn (a quote made with it can no longer be ordered).
    state.onSeed("promoCodes", [](const json &codes) {
        // Merges into the present codes: seeding one more leaves the default usable, and naming
        // the default with false withdraws it. A value that is not a boolean throws.
        for (const auto &[code, usable] : codes.items())
            g_promoCodes[code] = usable.get<bool>();
    });
    // Lets the clock take effect through ordinary requests, so the order routes need not advance
    // anything themselves.
    state.onAccountRequest([&state](Account &account) { advanceSteam(account, state); });

    // The checks run in a fixed order and the first that fails names the error, so reordering them
    // changes what a request with several faults gets. A quote reserves nothing: balance and bonus
    // stay as they are until an order.
    router.add("POST", "/v1/quote", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"login", "amount", "method", "useBonus", "deferred", "promoCode"});
        const std::string login = call.text(body, "login");
        const long long amount = call.integer(body, "amount");
        const std::string method = call.text(body, "method");
        const bool useBonus = call.flag(body, "useBonus");
        const bool deferred = call.flag(body, "deferred");
        const std::string promoCode = call.text(body, "promoCode");
        Account &account = *call.account;
        json &wallet = walletOf(account, call.state);
        if (!wallet.value("paymentsAvailable", false) || wallet.value("mode", std::string()) != "live")
            throw HttpError{400, "Оплата временно недоступна.", "payments_unavailable"};
        if (method != "sbp" && method != "card" && method != "wallet")
            throw HttpError{400, "Этот способ оплаты недоступен.", "method_unavailable"};
        if (!savedLogin(wallet, login))
            throw HttpError{400, "Сначала сохраните этот логин Steam.", "login_unknown"};
        // Amounts are in hundredths of a rouble: the least is 100 ₽ (10000), the default most 15
        // 000 ₽ (1500000). Both ends are allowed, so 10000 passes and 9999 does not.
        const long long maximum = wallet.value("steamMaxMinor", 1500000LL);
        if (amount < 10000 || amount > maximum)
            throw HttpError{400, "Проверьте сумму и допустимый лимит пополнения.", "amount_out_of_range"};
        // Asking for the queue is refused while it is closed; a quote without "deferred" does not
        // depend on it.
        if (deferred && !wallet.value("deferredAvailable", false))
            throw HttpError{400, "Пополнение по очереди сейчас недоступно.", "deferred_unavailable"};
        if (useBonus && !wallet.value("bonusPaymentsAvailable", false))
            throw HttpError{400, "Оплата бонусами сейчас недоступна.", "bonus_unavailable"};
        // An empty text means no code was entered and is not an error.
        if (!promoCode.empty()) {
            // Looked up with find, because a subscript would add each unknown code to the map.
            const auto it = g_promoCodes.find(promoCode);
            if (it == g_promoCodes.end() || !it->second)
                throw HttpError{400, "Промокод не найден или больше не действует.", "promo_invalid"};
        }
        const std::string id = newUuid();
        json quote = steamQuote(wallet, call.state, login, amount, method, useBonus, deferred, promoCode);
        // Kept in full under its id. The customer sends back only that id, so the price cannot be
        // altered between quote and order.
        quotesOf(account)[id] = quote;
        sendJson(res, 200, steamQuoteAnswer(id, quote));
    });

    // All checks come before the first change, so a refused order leaves quote and wallet as they
    // were. The amounts are taken from the stored quote, not from the body.
    router.add("POST", "/v1/orders", Access::Bearer, idempotent("idempotency", [](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"quoteId", "email", "idempotency"}, {"deferredConsent"});
        const std::string quoteId = call.text(body, "quoteId");
        const std::string email = call.text(body, "email");
        if (quoteId.empty())
            throw HttpError{400, "Неверный запрос", "bad_request"};
        Account &account = *call.account;
        State &state = call.state;
        json &wallet = walletOf(account, state);
        json &quote = liveQuote(account, state, quoteId, "steam");
        const std::string promoCode = quote.value("promoCode", std::string());
        // The subscript reads a code absent from the map as false, so one that has vanished since
        // the quote is refused just like a withdrawn one.
        if (!promoCode.empty() && !g_promoCodes[promoCode])
            throw HttpError{409, "Промокод больше не действует. Рассчитайте сумму снова.", "promo_unavailable_before_init"};
        const bool deferred = quote.value("deferred", false);
        // Consent must come exactly when the quote is deferred: missing on a deferred one, present
        // on an ordinary one, or with another text, it is refused. The text is read only once the
        // member is known to be there.
        if (deferred != body.contains("deferredConsent") || (deferred && call.text(body, "deferredConsent") != "deferred-v1"))
            throw HttpError{400, "Подтвердите условия очереди.", "deferred_consent_required"};
        const std::string method = quote.value("method", std::string());
        // No receipt without an address; a typed one must be usable.
        if (!email.empty() && !plausibleEmail(email))
            throw HttpError{400, "Укажите почту для чека.", "bad_email"};
        // Asked again although the quote asked too, because the state can change while a quote is
        // alive.
        if (!wallet.value("paymentsAvailable", false))
            throw HttpError{400, "Оплата временно недоступна.", "payments_unavailable"};
        const long long total = quote.value("total", 0LL);
        // Only payment from the balance needs cover at this point; a balance equal to the total is
        // enough.
        if (method == "wallet" && wallet.value("balanceAvailable", 0LL) < total)
            throw HttpError{400, "Недостаточно средств на балансе Dodazu.", "insufficient_funds"};

        // Set only after the last check, so a customer short of money can top up the balance and
        // order with the same quote while it lives.
        quote["used"] = true;
        const double now = state.now();
        json operation = newOperation(newUuid(), "steam", quote.value("amount", 0LL), quote.value("fee", 0LL), "PAYMENT_PENDING", now);
        // The total is set apart from amount and fee because used bonuses lower it: 100000 plus
        // 5000 less 3000 is 102000.
        operation["total"] = total;
        operation["login"] = quote["login"];
        operation["source"] = method;
        if (deferred)
            operation["deferred"] = true;
        if (method == "wallet") {
            // "balance" and "balanceAvailable" drop together by the total, which already leaves
            // out the bonuses; those come off "bonus" on their own. For the total of 102000 above,
            // the other 3000 are bonuses.
            wallet["balance"] = wallet.value("balance", 0LL) - total;
            wallet["balanceAvailable"] = wallet.value("balanceAvailable", 0LL) - total;
            wallet["bonus"] = wallet.value("bonus", 0LL) - quote.value("bonusUsed", 0LL);
            paySteam(account, state, operation);
            // The same moment paySteam has just written as "paidAt", so the 20 s and 60 s count
            // from payment.
            operation["_progress"] = now;
        } else {
            // Nothing is debited here and no "_progress" is set, so the order stays put until the
            // control pays it or the customer cancels.
            operation["paymentURL"] = paymentLink(method);
            operation["canCancel"] = true;
            operation["activity"] = activityLog("payment", now, json::array({activityStep("requested", "done", now), activityStep("payment", "current"),
                                                                             activityStep("provider", "waiting")}));
        }
        // The list receives a copy, so members must be set before this line; a later change to the
        // local operation would not be stored.
        operationsOf(account, state).push_back(operation);
        sendJson(res, 200, operationAnswer(operation, true));
    }));

    // Asks the payment provider again: a payment seen by the provider moves on.
    router.add("POST", "/v1/orders/{id}/refresh", Access::Bearer, [](Call &call, Response &res) {
        call.exactKeys(call.body(), {});
        json &operation = orderOrFail(call);
        // The one change a refresh makes itself; in other states the operation is answered as it
        // stands, so asking repeatedly does no harm.
        if (operation.at("status") == "PAYMENT_CREATING")
            operation["status"] = "PAYMENT_PENDING";
        sendJson(res, 200, operationAnswer(operation, true));
    });

    router.add("POST", "/v1/orders/{id}/cancel", Access::Bearer, [](Call &call, Response &res) {
        call.exactKeys(call.body(), {});
        json &operation = orderOrFail(call);
        // Covers a repeated cancel as well: CANCELLED is not a cancellable status, so the second
        // request gets 409.
        if (!cancellable(operation))
            throw HttpError{409, "Этот заказ уже нельзя отменить.", "order_not_cancellable"};
        const double now = call.state.now();
        operation["status"] = "CANCELLED";
        operation["canCancel"] = false;
        // Replaces the whole log, so the payment and provider steps that will not happen
        // disappear.
        operation["activity"] = activityLog("cancelled", now, json::array({activityStep("requested", "done", operation.value("created", now)),
                                                                           activityStep("cancelled", "done", now)}));
        sendJson(res, 200, operationAnswer(operation, true));
    });

    // A paid order still waiting in the queue: cancelled, the money goes
    // back to the balance.
    router.add("POST", "/v1/orders/{id}/cancel-queue", Access::Bearer, [](Call &call, Response &res) {
        call.exactKeys(call.body(), {});
        json &operation = orderOrFail(call);
        // Needs both the flag and the status. The flag is cleared below and the status changes, so
        // a second request gets 409 and the money is not returned twice.
        if (!operation.value("canCancelQueued", false) || operation.value("status", std::string()) != "PAID")
            throw HttpError{409, "Этот заказ уже нельзя отменить.", "order_not_cancellable"};
        const double now = call.state.now();
        operation["status"] = "REFUNDED";
        // Says where the money now is: an order paid by card or SBP is also returned to the
        // balance, not to the payer's bank.
        operation["source"] = "wallet";
        operation["canCancelQueued"] = false;
        operation.erase("queuePosition");
        // Takes the operation off the clock for good, as advanceSteam looks only at those that
        // have "_progress".
        operation.erase("_progress");
        json steps = operation.contains("activity") ? operation["activity"].value("steps", json::array()) : json::array();
        json kept = json::array();
        // Keeps what has happened and drops the rest: "queued" was current and "provider" waiting,
        // so the log ends as requested, payment, cancelled, wallet_restored.
        for (const json &step : steps) {
            if (step.value("state", std::string()) == "done")
                kept.push_back(step);
        }
        kept.push_back(activityStep("cancelled", "done", now));
        kept.push_back(activityStep("wallet_restored", "done", now));
        operation["activity"] = activityLog("wallet_restored", now, kept);
        json &wallet = walletOf(*call.account, call.state);
        // What was paid, fee included, rather than the amount meant for Steam.
        const long long total = operation.value("total", 0LL);
        wallet["balance"] = wallet.value("balance", 0LL) + total;
        wallet["balanceAvailable"] = wallet.value("balanceAvailable", 0LL) + total;
        sendJson(res, 200, operationAnswer(operation, true));
    });

    // {"account", "id"}: the customer paid the order on the payment page.
    router.control("POST", "/__double/orders/paid", [&state](Call &call, Response &res) {
        const json body = call.body();
        Account &account = accountById(state, call.text(body, "account"));
        json *operation = findOperation(account, state, call.text(body, "id"));
        if (!operation)
            throw HttpError{404, "no such operation", "not_found"};
        // A crypto payment being confirmed can be paid but no longer cancelled, hence the extra
        // status. An order already PAID gets 409, so it is not paid twice.
        if (!cancellable(*operation) && operation->value("status", std::string()) != "CRYPTO_CONFIRMING")
            throw HttpError{409, "the operation waits for no payment", "not_payable"};
        // Changes the stored operation through the pointer, so the answer below already shows its
        // new state.
        payOperation(account, state, *operation);
        sendJson(res, 200, operationAnswer(*operation, true));
    });

    // {"account", "id"}: a queued top-up leaves the queue and is credited
    // on the double's clock.
    router.control("POST", "/__double/orders/release", [&state](Call &call, Response &res) {
        const json body = call.body();
        Account &account = accountById(state, call.text(body, "account"));
        json *operation = findOperation(account, state, call.text(body, "id"));
        // A missing operation gets the same 409 as one that is not queued; testing the pointer
        // first keeps the other two conditions from dereferencing null.
        if (!operation || operation->value("status", std::string()) != "PAID" || !operation->value("deferred", false))
            throw HttpError{409, "no such queued order", "not_queued"};
        // "_progress" is set back by the 20 s that processing would take, since the order enters
        // TOPUP_PROCESSING directly. Released at 1000 it holds 980, so completion falls at 1040.
        const double now = state.now();
        (*operation)["status"] = "TOPUP_PROCESSING";
        (*operation)["canCancelQueued"] = false;
        (*operation)["_progress"] = now - processingAfter;
        operation->erase("queuePosition");
        json steps = json::array();
        // Only "queued" and "provider" change; the request and payment steps keep their recorded
        // times.
        for (json step : (*operation)["activity"].value("steps", json::array())) {
            if (step.value("code", std::string()) == "queued") {
                step["state"] = "done";
                step["at"] = now;
            } else if (step.value("code", std::string()) == "provider") {
                step["state"] = "current";
            }
            steps.push_back(step);
        }
        (*operation)["activity"] = activityLog("provider", now, steps);
        sendJson(res, 200, operationAnswer(*operation, true));
    });

    // {"account", "quotes": [{"id", ...}]}: Steam quotes as POST /v1/quote
    // would keep them (members left out: the account's first saved login,
    // 1 000 ₽ by SBP at the account's fee, five minutes; "lifetime" in
    // seconds sets the expiry from now).
    router.control("POST", "/__double/quotes", [&state](Call &call, Response &res) {
        // Skips the checks of the quote route, so a test can set up quotes a customer could not
        // get, such as one with a withdrawn promo code.
        const json body = call.body();
        Account &account = accountById(state, call.text(body, "account"));
        json &wallet = walletOf(account, state);
        // Used only when the account has no saved login, or its first one carries no "login".
        std::string firstLogin = "gabe_newell";
        if (wallet["accounts"].is_array() && !wallet["accounts"].empty())
            firstLogin = wallet["accounts"][0].value("login", firstLogin);
        json out = json::array();
        for (const json &spec : body.value("quotes", json::array())) {
            // A given id lets a test know the quote beforehand; using it again replaces the
            // earlier quote.
            const std::string id = spec.value("id", newUuid());
            json quote = steamQuote(wallet, state, spec.value("login", firstLogin), spec.value("amount", 100000LL),
                                    spec.value("method", std::string("sbp")), false, spec.value("deferred", false),
                                    spec.value("promoCode", std::string()));
            // Runs after pricing, so members of the spec override calculated ones, "used" and
            // "fee" included. A "lifetime" of -1 makes a quote that has already expired.
            for (const auto &[key, value] : spec.items()) {
                if (key == "lifetime")
                    quote["expires"] = state.now() + value.get<double>();
                else if (key != "id")
                    quote[key] = value;
            }
            // Worked out again because fee or bonusUsed may just have been overridden: amount
            // 100000 with a fee of 7000 gives 107000. A total named in the spec stands, even if it
            // does not add up.
            if (!spec.contains("total"))
                quote["total"] = quote.value("amount", 0LL) + quote.value("fee", 0LL) - quote.value("bonusUsed", 0LL);
            quotesOf(account)[id] = quote;
            out.push_back(steamQuoteAnswer(id, quote));
        }
        sendJson(res, 200, out);
    });
}

} // namespace dbl
