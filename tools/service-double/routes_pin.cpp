// The session PIN: POST /auth/pin/set, /remove, /unlock, /forget, /lock.
// The PIN lives in the account's data ("pin"), with "pinAttempts" left
// (5 after every set); running out switches the PIN off.
#include "Double.h"

#include <regex>

namespace dbl {

bool runConfirmedByPin(const Account &account, const std::string &runId);
void confirmRun(Account &account, const std::string &runId, bool byPin);
void unconfirmRun(Account &account, const std::string &runId);

namespace {
constexpr int attemptsPerPin = 5;

void requirePinShape(const std::string &pin)
{
    static const std::regex fourDigits("^[0-9]{4}$");
    if (!std::regex_match(pin, fourDigits))
        throw HttpError{400, "Код должен состоять из 4 цифр.", "bad_pin"};
}

// A wrong current PIN costs an attempt; the last one switches the PIN off.
void checkCurrent(Account &account, const std::string &current)
{
    if (account.data.value("pin", std::string()) == current)
        return;
    const int left = account.data.value("pinAttempts", attemptsPerPin) - 1;
    if (left <= 0) {
        account.data.erase("pin");
        account.data.erase("pinAttempts");
        throw HttpError{403, "Код отключён. Подтвердите вход кодом из письма.", "pin_exhausted"};
    }
    account.data["pinAttempts"] = left;
    throw HttpError{400, "Неверный код. Осталось попыток: " + std::to_string(left) + ".", "pin_wrong"};
}

// Changing or removing the PIN needs a run confirmed by a code or a sign-in.
void requireFullConfirmation(const Call &call)
{
    if (!call.account->confirmedRuns.count(call.runId) || runConfirmedByPin(*call.account, call.runId))
        throw HttpError{403, "Подтвердите вход кодом из письма.", "reauth_required"};
}

json pinResult(bool ok, const Account &account)
{
    return json{{"ok", ok}, {"pinEnabled", account.data.contains("pin")}};
}
} // namespace

void registerPinRoutes(Router &router, State &)
{
    router.add("POST", "/auth/pin/set", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        const std::string pin = call.text(body, "pin");
        requirePinShape(pin);
        Account &account = *call.account;
        if (account.data.contains("pin")) {
            requireFullConfirmation(call);
            if (!body.contains("current"))
                throw HttpError{400, "Введите текущий код.", "pin_current_required"};
            checkCurrent(account, call.text(body, "current"));
        } else if (!account.confirmedRuns.count(call.runId)) {
            throw HttpError{403, "Подтвердите вход кодом из письма.", "reauth_required"};
        }
        account.data["pin"] = pin;
        account.data["pinAttempts"] = attemptsPerPin;
        sendJson(res, 200, pinResult(true, account));
    });

    router.add("POST", "/auth/pin/remove", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        Account &account = *call.account;
        if (!account.data.contains("pin"))
            throw HttpError{400, "Код не установлен.", "pin_missing"};
        requireFullConfirmation(call);
        checkCurrent(account, call.text(body, "current"));
        account.data.erase("pin");
        account.data.erase("pinAttempts");
        sendJson(res, 200, pinResult(true, account));
    });

    router.add("POST", "/auth/pin/unlock", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        const std::string pin = call.text(body, "pin");
        Account &account = *call.account;
        if (!account.data.contains("pin")) {
            sendJson(res, 200, pinResult(false, account));
            return;
        }
        if (account.data.value("pin", std::string()) == pin) {
            account.data["pinAttempts"] = attemptsPerPin;
            confirmRun(account, call.runId, true);
            sendJson(res, 200, pinResult(true, account));
            return;
        }
        const int left = account.data.value("pinAttempts", attemptsPerPin) - 1;
        if (left <= 0) {
            account.data.erase("pin");
            account.data.erase("pinAttempts");
            sendJson(res, 200, pinResult(false, account));
            return;
        }
        account.data["pinAttempts"] = left;
        json answer = pinResult(false, account);
        answer["attemptsLeft"] = left;
        sendJson(res, 200, answer);
    });

    // The PIN goes for the whole account. The caller's run keeps whatever
    // confirmation it has: a run the client locked is unconfirmed only if
    // the lock reached the service.
    router.add("POST", "/auth/pin/forget", Access::Bearer, [](Call &call, Response &res) {
        call.exactKeys(call.body(), {});
        Account &account = *call.account;
        account.data.erase("pin");
        account.data.erase("pinAttempts");
        sendJson(res, 200, pinResult(true, account));
    });

    // The client locked itself: this run needs the PIN (or, without one, a
    // code) again. Locking an unconfirmed run changes nothing.
    router.add("POST", "/auth/pin/lock", Access::Bearer, [](Call &call, Response &res) {
        call.exactKeys(call.body(), {});
        unconfirmRun(*call.account, call.runId);
        sendJson(res, 200, json{{"ok", true}});
    });
}

} // namespace dbl
