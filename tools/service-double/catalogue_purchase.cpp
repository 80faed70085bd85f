// Buying from the catalogue:
//   POST /v1/catalogue/quote {"family", "category", "offer", "region",
//        "quantity", "fields", "activationCountry"} → a quote for 600 s
//   POST /v1/catalogue/orders {"quoteId", "catalogueConsent",
//        ["deferredConsent"], "email", "idempotency"} → the operation, paid
//        from the balance at once (one order per idempotency key)
//   GET  /v1/orders/{id}/delivery → the delivered codes of a finished order
// A quote prices the offer at its nominal plus a 3 % fee (half up), lives
// 600 s and makes one order. Top-ups are fulfilled from a queue: their quotes
// are deferred and their orders wait as PAID with a place in the queue. Every
// other order is PAID and turns COMPLETED 20 s later on the double's clock;
// only then are its codes (cards and keys) or its message (everything else)
// handed out. What the double keeps of an order is under the operation's
// "_catalogue" (never sent).
#include "CatalogueCovers.h"
#include "WalletState.h"

#include <algorithm>
#include <cctype>

namespace dbl {

namespace {

// Takes a catalogue purchase from price to goods: the quote route checks and prices a request, the
// order route turns the stored quote into a paid operation, and the delivery route reads the goods
// from that operation. The stored quote is the only link between the first two, so amounts, family
// and deferral come from it and not from the order request. No timer runs here: a hook on account
// requests compares the clock with a time kept in each order and completes those that are due. The
// delivery route relies on that hook having moved the order on.
constexpr double catalogueQuoteLifetime = 600;
constexpr double catalogueDeliverySeconds = 20;

// Serves both as a count and as a membership test in quoteRoute. As the keys of a JSON object are
// unique, seven members that are all in this set mean that none is missing.
const std::set<std::string> &catalogueQuoteKeys()
{
    static const std::set<std::string> keys{"family", "category", "offer", "region", "quantity", "fields", "activationCountry"};
    return keys;
}

// Works on its own copy. The cast to unsigned char matters because std::toupper is undefined for
// negative char values.
std::string upperCatalogueCountry(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// An empty text counts as blank too, since all_of holds for an empty range.
bool blankCatalogueText(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// Only builds the error; the callers throw it. The same code covers goods that cannot be ordered,
// an unavailable offer and a quote that is unknown or already used.
HttpError catalogueQuoteRejected(const std::string &text)
{
    return HttpError{409, text, "catalogue_quote_rejected_before_init"};
}

// A body member that must be a text when present.
std::string optionalCatalogueText(const Call &call, const json &body, const char *key)
{
    // A missing member and a present but empty one both give an empty text, so a caller that must
    // tell them apart has to ask the body itself, as orderRoute does for the queue's consent.
    return body.contains(key) ? call.text(body, key) : std::string();
}

// A paid order is delivered once its time has come; queued ones wait.
void deliverCatalogueOrders(Account &account, State &state)
{
    // Read once, so that all orders in this pass are judged against the same moment.
    const double now = state.now();
    for (json &operation : operationsOf(account, state)) {
        // Deferred orders never get a "deliverAt" from orderRoute, which is what keeps them out
        // here. A completed order no longer has the status PAID, so a later pass skips it and the
        // notification is not repeated.
        if (operation.value("kind", std::string()) != "catalog" || operation.value("status", std::string()) != "PAID"
            || !operation.contains("_catalogue") || !operation["_catalogue"].contains("deliverAt"))
            continue;
        // The planned time, not the current one, goes into the log and the notification: an order
        // paid at 1000 and first looked at at 1500 still reads as delivered at 1020.
        const double at = operation["_catalogue"]["deliverAt"].get<double>();
        if (now < at)
            continue;
        operation["status"] = "COMPLETED";
        operation["activity"] = activityLog("delivered", at,
                                            json::array({activityStep("requested", "done", operation.value("created", at)),
                                                         activityStep("payment", "done", operation.value("paidAt", at)),
                                                         activityStep("delivered", "done", at)}));
        notify(account, state,
               json{{"subject", operation["id"]}, {"kind", "order_completed"}, {"level", "success"}, {"title", "Заказ выполнен"},
                    {"message", "Заказ из каталога выполнен. Откройте его, чтобы получить товар."},
                    {"amount", operation.value("amount", 0LL)}, {"created", at}});
    }
}

// Prefers the order's own record and falls back to the public "product" for a catalogue operation
// that carries none. With neither, the result is a single item under the default name, with a
// message and no codes.
json deliveryOf(const json &operation)
{
    const json *order = operation.contains("_catalogue") ? &operation["_catalogue"] : nullptr;
    const json product = operation.value("product", json::object());
    const std::string family = order ? order->value("family", std::string()) : product.value("family", std::string());
    const long long quantity = order ? order->value("quantity", 1LL) : product.value("quantity", 1LL);
    json delivery{{"name", order ? order->value("name", std::string()) : product.value("name", std::string("Заказ"))}};
    json codes = json::array();
    if (family == "cards" || family == "keys") {
        // Yields at least one code even for a quantity of zero or less. A quantity of 3 asks for
        // the codes numbered 0, 1 and 2 of this operation.
        for (long long n = 0; n < std::max(1LL, quantity); ++n)
            codes.push_back(catalogueCode(operation.at("id").get<std::string>(), int(n)));
        delivery["message"] = "Коды выданы поставщиком.";
    } else {
        delivery["message"] = "Товар передан получателю. Проверьте его в приложении.";
    }
    // Set for every family, so goods without codes answer with an empty array and not with a
    // missing member.
    delivery["codes"] = std::move(codes);
    // Left out altogether when the order has no such state; the client gets no null.
    if (order && order->contains("emailStatus"))
        delivery["emailStatus"] = order->at("emailStatus");
    return delivery;
}

// Checks run from shape (400) through lookup (404) to refusals (409) and wrong values (422). The
// quote is stored only after the last of them, so a refused request leaves nothing behind.
void quoteRoute(Call &call, Response &res)
{
    const json body = call.body();
    // Exactly the seven members, each of its type.
    if (body.size() != catalogueQuoteKeys().size())
        throw HttpError{400, "Неверный запрос", "bad_request"};
    // A JSON array of seven elements fails here as well, because its item keys are the indexes "0"
    // to "6".
    for (const auto &[key, value] : body.items()) {
        if (!catalogueQuoteKeys().count(key))
            throw HttpError{400, "Неверный запрос", "bad_request"};
    }
    const std::string family = call.text(body, "family");
    const std::string category = call.text(body, "category");
    const std::string offerId = call.text(body, "offer");
    const std::string region = call.text(body, "region");
    const std::string country = call.text(body, "activationCountry");
    // A quantity written as 2.0 is a floating-point number in JSON terms and is refused.
    if (!body.at("quantity").is_number_integer() || !body.at("fields").is_object())
        throw HttpError{400, "Неверный запрос", "bad_request"};
    const long long quantity = body.at("quantity").get<long long>();
    const json &fields = body.at("fields");
    // Makes sure that reading a field as a string further down cannot throw a type error.
    for (const auto &[key, value] : fields.items()) {
        if (!value.is_string())
            throw HttpError{400, "Неверный запрос", "bad_request"};
    }

    const std::optional<json> details = catalogueDetailsFor(family, category);
    if (!details)
        throw HttpError{404, "Товар не найден. Обновите каталог.", "catalogue_not_found"};
    if (details->value("requiresSecureInput", false) || details->value("chat", false) || details->value("mode", std::string()) == "transfer")
        throw catalogueQuoteRejected("Этот товар нельзя заказать онлайн. Деньги не списаны.");
    // Points into "details", which must therefore stay alive and unchanged until the quote is
    // built. The loop does not stop at a match, so the last of several equal ids would win.
    const json *offer = nullptr;
    for (const json &candidate : details->at("offers")) {
        if (candidate.at("id") == offerId)
            offer = &candidate;
    }
    if (!offer)
        throw HttpError{422, "Предложение не найдено. Обновите каталог.", "catalogue_offer_unknown"};
    if (offer->at("region") != region)
        throw HttpError{422, "Регион не совпадает с предложением.", "catalogue_region_mismatch"};
    if (!offer->at("available").get<bool>())
        throw catalogueQuoteRejected("Это предложение сейчас недоступно. Выберите другое.");
    // Both bounds are inclusive: with 1 and 10, the quantities 0 and 11 are refused.
    const long long least = offer->at("quantityMin"), most = offer->at("quantityMax");
    if (quantity < least || quantity > most)
        throw HttpError{422, "Выберите количество от " + std::to_string(least) + " до " + std::to_string(most) + " шт.",
                        "catalogue_quantity"};
    // Every field the product names is required. The loop after this one refuses the reverse case,
    // so the request must hold exactly the product's fields.
    for (const json &field : details->at("fields")) {
        const std::string id = field.at("id");
        if (!fields.contains(id) || blankCatalogueText(fields.at(id).get<std::string>()))
            throw HttpError{422, "Заполните поле «" + field.at("name").get<std::string>() + "».", "catalogue_field_empty"};
    }
    for (const auto &[key, value] : fields.items()) {
        const auto &known = details->at("fields");
        if (std::none_of(known.begin(), known.end(), [&key](const json &field) { return field.at("id") == key; }))
            throw HttpError{422, "Лишнее поле получателя.", "catalogue_field_unknown"};
    }
    // A product with restrictions but no "available" list accepts no country at all. A product
    // without restrictions accepts only the empty text.
    if (details->contains("restrictions")) {
        const json allowed = details->at("restrictions").value("available", json::array());
        const bool listed = std::any_of(allowed.begin(), allowed.end(), [&country](const json &entry) {
            // Only the listed code is raised to upper case, so a request with "tr" does not match
            // a listed "TR".
            return upperCatalogueCountry(entry.at("code").get<std::string>()) == country;
        });
        if (!listed)
            throw HttpError{422, "Выберите страну активации из списка.", "catalogue_country"};
    } else if (!country.empty()) {
        throw HttpError{422, "Этот товар не требует страны активации.", "catalogue_country"};
    }

    // An offer without a price still has one at the provider.
    const long long each = offer->contains("price") && offer->at("price").is_object()
        ? offer->at("price").at("amount").get<long long>()
        : 100000 + 25000LL * (offerId.size() % 5);
    // Without a price, the length of the offer id decides: 7 characters give 100000 + 25000 * 2 =
    // 150000 for each piece.
    const long long amount = each * quantity;
    // Adding 50 before the integer division rounds half up: 50 gives 200 / 100 = 2, while 49 gives
    // 197 / 100 = 1. The fee is taken on the whole amount, so three pieces at 50 cost 5 and not
    // three times 2.
    const long long fee = (amount * 3 + 50) / 100;
    const bool deferred = family == "topups";
    Account &account = *call.account;
    const std::string id = newUuid();
    json quote{{"id", id},
               {"name", details->at("name").get<std::string>() + " · " + offer->at("name").get<std::string>()},
               {"amount", amount},
               {"fee", fee},
               {"total", amount + fee},
               {"expires", call.state.now() + catalogueQuoteLifetime},
               {"region", region},
               {"quantity", quantity},
               {"deferred", deferred}};
    // The stored copy has three members the client never sees. "kind" lets orderRoute recognise
    // its own quotes, "family" travels into the order, and "used" blocks a second payment.
    json kept = quote;
    kept["kind"] = "catalogue";
    kept["family"] = family;
    kept["used"] = false;
    quotesOf(account)[id] = kept;
    sendJson(res, 200, quote);
}

void orderRoute(Call &call, Response &res)
{
    // Unlike the quote, this body may leave a member out, so only unknown names are refused here.
    const json body = call.body();
    static const std::set<std::string> allowed{"quoteId", "catalogueConsent", "deferredConsent", "email", "idempotency"};
    for (const auto &[key, value] : body.items()) {
        if (!allowed.count(key))
            throw HttpError{400, "Неверный запрос", "bad_request"};
    }
    const std::string quoteId = call.text(body, "quoteId");
    const std::string consent = call.text(body, "catalogueConsent");
    const std::string deferredConsent = optionalCatalogueText(call, body, "deferredConsent");
    const std::string email = call.text(body, "email");
    if (consent != "catalogue-v1")
        throw HttpError{400, "Подтвердите условия заказа.", "consent_required"};
    if (!email.empty() && !plausibleEmail(email))
        throw HttpError{400, "Проверьте адрес почты.", "bad_email"};

    Account &account = *call.account;
    State &state = call.state;
    // Must be a reference, as the quote is marked as used in place. The test with contains() comes
    // first because operator[] would insert a null entry for an unknown id.
    json &quotes = quotesOf(account);
    if (!quotes.contains(quoteId) || quotes[quoteId].value("kind", std::string()) != "catalogue")
        throw catalogueQuoteRejected("Расчёт не найден. Рассчитайте сумму ещё раз.");
    json &quote = quotes[quoteId];
    // Asked before the expiry, so a paid quote is reported as paid even after its time has run
    // out.
    if (quote.value("used", false))
        throw catalogueQuoteRejected("Этот расчёт уже оплачен. Проверьте заказ в истории.");
    // The end is exclusive: a quote made at 1000 can still be ordered just before 1600 but not at
    // 1600.
    if (state.now() >= quote.at("expires").get<double>())
        throw HttpError{409, "Расчёт устарел. Рассчитайте сумму ещё раз.", "quote_expired_before_init"};
    // An ordinary quote refuses the queue's consent even when it is sent as an empty text, since
    // its mere presence is compared.
    const bool deferred = quote.value("deferred", false);
    // The queue's consent exactly when the quote is deferred.
    if (deferred != body.contains("deferredConsent") || (deferred && deferredConsent != "deferred-v1"))
        throw HttpError{400, "Подтвердите ожидание в очереди.", "deferred_consent_required"};

    json &wallet = walletOf(account, state);
    const long long total = quote.at("total");
    if (wallet.value("balanceAvailable", 0LL) < total)
        throw HttpError{400, "Недостаточно средств на балансе Dodazu.", "insufficient_funds"};
    // Nothing is rolled back from here on, so any new check that can refuse the order belongs
    // above this line. Both figures drop by the same total, which keeps the gap between them: 5000
    // and 4000 become 3970 and 2970 for a total of 1030.
    wallet["balance"] = wallet.value("balance", 0LL) - total;
    wallet["balanceAvailable"] = wallet.value("balanceAvailable", 0LL) - total;
    quote["used"] = true;

    const double now = state.now();
    // The operation's kind is "catalog" while the quote's is "catalogue". The delivery hook, the
    // queue count and the delivery route all compare with the shorter spelling.
    json operation = newOperation(newUuid(), "catalog", quote.at("amount"), quote.at("fee"), "PAID", now);
    operation["source"] = "wallet";
    operation["paidAt"] = now;
    operation["product"] = json{{"name", quote.at("name")},
                                {"family", quote.at("family")},
                                {"region", quote.at("region")},
                                {"quantity", quote.at("quantity")}};
    json kept{{"family", quote.at("family")}, {"name", quote.at("name")}, {"quantity", quote.at("quantity")}};
    // The e-mail copy goes out, waits for review, or its state is not told.
    const long long made = account.data.value("catalogueOrders", 0LL);
    // "made" is the number of orders before this one, so the first order tells no state, the
    // second says SENT, the third REVIEW, and the fourth starts over.
    account.data["catalogueOrders"] = made + 1;
    if (made % 3 == 1)
        kept["emailStatus"] = "SENT";
    else if (made % 3 == 2)
        kept["emailStatus"] = "REVIEW";
    if (deferred) {
        long long waiting = 0;
        // Counts before the new order is appended, so it does not count itself: with two orders
        // waiting it gets place 3. The place is fixed here and not worked out again by this code.
        for (const json &other : operationsOf(account, state)) {
            if (other.value("kind", std::string()) == "catalog" && other.value("status", std::string()) == "PAID"
                && other.value("deferred", false))
                ++waiting;
        }
        operation["deferred"] = true;
        operation["queuePosition"] = waiting + 1;
        operation["canCancelQueued"] = true;
        operation["activity"] = activityLog("queued", now, json::array({activityStep("requested", "done", now), activityStep("payment", "done", now),
                                                                         activityStep("queued", "current"), activityStep("provider", "waiting")}));
    } else {
        // This member alone makes the delivery hook pick the order up.
        kept["deliverAt"] = now + catalogueDeliverySeconds;
        operation["activity"] = activityLog("provider", now, json::array({activityStep("requested", "done", now), activityStep("payment", "done", now),
                                                                           activityStep("provider", "current")}));
    }
    // Has to come before the append, which stores a copy of the operation.
    operation["_catalogue"] = kept;
    operationsOf(account, state).push_back(operation);
    sendJson(res, 200, operationAnswer(operation, true));
}

void deliveryRoute(Call &call, Response &res)
{
    // The search covers the caller's account only. An operation of another kind gets the same
    // answer as an unknown id.
    json *operation = findOperation(*call.account, call.state, call.params.at("id"));
    if (!operation || operation->value("kind", std::string()) != "catalog")
        throw HttpError{404, "Заказ не найден.", "order_not_found"};
    if (operation->value("status", std::string()) != "COMPLETED")
        throw HttpError{409, "Заказ ещё выполняется. Коды появятся после подтверждения выдачи поставщиком.", "delivery_not_ready"};
    sendJson(res, 200, deliveryOf(*operation));
}

} // namespace

// The hook keeps a reference to the state, which must outlive every account request. Repeated
// order requests are left to the idempotent wrapper; orderRoute merely lets its key through.
void registerCataloguePurchaseRoutes(Router &router, State &state)
{
    state.onAccountRequest([&state](Account &account) { deliverCatalogueOrders(account, state); });
    router.add("POST", "/v1/catalogue/quote", Access::Bearer, quoteRoute);
    router.add("POST", "/v1/catalogue/orders", Access::Bearer, idempotent("idempotency", orderRoute));
    router.add("GET", "/v1/orders/{id}/delivery", Access::Bearer, deliveryRoute);
}

} // namespace dbl
