// Steam orders and the actions on an order:
//   POST /v1/orders {"quoteId", "email", "idempotency", ["deferredConsent"]}
//   POST /v1/orders/{id}/refresh, /cancel, /cancel-queue
// An order is made once per idempotency key (see idempotent()). A quote the
// account keeps under data "quotes" (login, amount, fee, expires) prices the
// order; an unknown quote id gets a believable price; an expired quote is
// refused with 409.
#include "WalletState.h"

#include <cstdio>
#include <random>

namespace dbl {

namespace {

std::string newOperationId()
{
    static std::mt19937_64 generator{std::random_device{}()};
    char text[40];
    std::snprintf(text, sizeof text, "5e0c1d7a-2b4f-4a61-8c3d-%012llx",
                  static_cast<unsigned long long>(generator() & 0xffffffffffffULL));
    return text;
}

json &orderOrFail(Call &call)
{
    json *operation = findOperation(*call.account, call.state, call.params.at("id"));
    if (!operation)
        throw HttpError{404, "Операция не найдена", "order_not_found"};
    return *operation;
}

bool cancellable(const json &operation)
{
    const std::string status = operation.at("status");
    return status == "PAYMENT_CREATING" || status == "PAYMENT_PENDING";
}

} // namespace

void registerOrderRoutes(Router &router, State &)
{
    router.add("POST", "/v1/orders", Access::Bearer, idempotent("idempotency", [](Call &call, Response &res) {
        const json body = call.body();
        const std::string quoteId = call.text(body, "quoteId");
        call.text(body, "email");
        if (quoteId.empty())
            throw HttpError{400, "Неверный запрос", "bad_request"};
        Account &account = *call.account;
        const json quote = account.data.value("quotes", json::object()).value(quoteId, json::object());
        if (quote.value("expires", call.state.now() + 1) < call.state.now())
            throw HttpError{409, "Расчёт устарел. Рассчитайте сумму снова.", "quote_expired_before_init"};
        const long long amount = quote.value("amount", 100000LL);
        const long long fee = quote.value("fee", (amount + 50) / 100);
        const bool deferred = body.contains("deferredConsent");
        const std::string id = newOperationId();
        json operation{{"id", id},
                       {"kind", "steam"},
                       {"amount", amount},
                       {"total", amount + fee},
                       {"fee", fee},
                       {"login", quote.value("login", std::string("gabe_newell"))},
                       {"plan", ""},
                       {"status", "PAYMENT_PENDING"},
                       {"created", call.state.now()},
                       {"paymentURL", "https://securepay.tbank.ru/new/" + id.substr(id.size() - 8)},
                       {"note", ""},
                       {"source", "sbp"},
                       {"mode", "live"},
                       {"canCancel", true}};
        if (deferred)
            operation["deferred"] = true;
        operationsOf(account, call.state).push_back(operation);
        sendJson(res, 200, operationAnswer(operation, true));
    }));

    // Asks the payment provider again: a payment seen by the provider moves on.
    router.add("POST", "/v1/orders/{id}/refresh", Access::Bearer, [](Call &call, Response &res) {
        call.body();
        json &operation = orderOrFail(call);
        if (operation.at("status") == "PAYMENT_CREATING")
            operation["status"] = "PAYMENT_PENDING";
        sendJson(res, 200, operationAnswer(operation, true));
    });

    router.add("POST", "/v1/orders/{id}/cancel", Access::Bearer, [](Call &call, Response &res) {
        call.body();
        json &operation = orderOrFail(call);
        if (!cancellable(operation))
            throw HttpError{409, "Этот заказ уже нельзя отменить.", "order_not_cancellable"};
        operation["status"] = "CANCELLED";
        operation["canCancel"] = false;
        sendJson(res, 200, operationAnswer(operation, true));
    });

    // A paid order still waiting in the queue: cancelled, the money goes
    // back to the balance.
    router.add("POST", "/v1/orders/{id}/cancel-queue", Access::Bearer, [](Call &call, Response &res) {
        call.body();
        json &operation = orderOrFail(call);
        if (!operation.value("canCancelQueued", false))
            throw HttpError{409, "Этот заказ уже нельзя отменить.", "order_not_cancellable"};
        operation["status"] = "REFUNDED";
        operation["canCancelQueued"] = false;
        operation.erase("queuePosition");
        json &wallet = walletOf(*call.account, call.state);
        wallet["balance"] = wallet.value("balance", 0LL) + operation.value("total", 0LL);
        sendJson(res, 200, operationAnswer(operation, true));
    });
}

} // namespace dbl
