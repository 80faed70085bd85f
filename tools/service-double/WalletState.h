#pragma once
// The account's money state as the double keeps it: the members of the
// account state answer (balance, plan, saved Steam logins, crypto assets,
// balance returns, return options, notification counter ...) and every
// operation the account ever made. Areas that create operations (orders,
// deposits, subscriptions, returns) append to operationsOf(); the state and
// history answers read it. Made on first use with a believable signed-in
// account (state_seed.cpp); the "wallet" seed key replaces members per
// account id: {"wallet": {"u1": {"preset": "new", "balance": 0, ...}}}.

#include "Double.h"

namespace dbl {

// The state members except "transactions", as sent.
json &walletOf(Account &account, State &state);
// Every operation of the account, as sent with activities (any order).
json &operationsOf(Account &account, State &state);
// The operation with that id, or nullptr.
json *findOperation(Account &account, State &state, const std::string &id);

// The answer of GET /v1/state: the wallet plus the ten newest operations.
json stateAnswer(Account &account, State &state, bool activities);
// An operation as answered, without "activity" unless activities are asked
// and without the double's own bookkeeping (members starting with "_").
json operationAnswer(const json &operation, bool activities);
// A new operation with every member the record requires.
json newOperation(const std::string &id, const std::string &kind, long long amount, long long fee, const std::string &status,
                  double created);
// The service's step log of an operation or a return; at < 0: no time.
json activityStep(const std::string &code, const std::string &state, double at = -1);
json activityLog(const std::string &code, double updatedAt, json steps);

// The account with that id, or a 404 (for test controls).
Account &accountById(State &state, const std::string &id);

// Quotes of every kind an account asked for, by id: "kind" is "steam",
// "wallet_deposit", "crypto_subscription" or "return"; "used" once ordered.
json &quotesOf(Account &account);
// The quote of that kind, unexpired and unused; otherwise the 409 that
// tells the client to ask for a new one.
json &liveQuote(Account &account, State &state, const std::string &id, const std::string &kind);

// Every balance return of the account, newest first, with "_listed" false
// for those the state must leave out (returns.cpp).
json &returnsOf(Account &account, State &state);

// A new notification for the account, newest first; members left out get
// believable values (routes_notifications.cpp).
void notify(Account &account, State &state, json notification);
bool knownLanguage(const std::string &code);

// Exact amounts (Money.cpp). A decimal text of 1 to 12 integer digits and
// at most maxDecimals fraction digits, above zero.
struct Decimal {
    __int128 mantissa = 0;
    int scale = 0; // fraction digits
};
bool parseDecimal(const std::string &text, int maxDecimals, Decimal &out);
// Roubles per unit × 10^5 of a currency or crypto asset code; 0 when unknown.
long long rateOf(const std::string &currency);
// The value in kopecks, rounded half up; -1 when absurdly large.
long long kopecksOf(const Decimal &value, long long rate);
long long usdCents(long long kopecks);
long long percentOf(long long amount, int basisPoints); // rounded half up
std::string unitsText(long long units, int decimals);
long long planPrice(const std::string &plan); // "lite" or "ultra"
// The plan in force: "standard" outside the live mode and once a paid
// period has ended.
std::string activePlan(const json &wallet, double now);

// The fee of a Steam top-up (the same rule prices the plan comparison):
// card 7.9 %; the first top-up up to 1 000 ₽ by SBP or balance free;
// otherwise by plan, standard 3.9 %, lite 1.9 % within the period limit,
// ultra 0 % within the period and daily limits, with 10 ₽ at least under
// 300 ₽. freshPeriod prices a plan not yet running (nothing used).
struct SteamPrice {
    long long fee = 0;
    bool firstFree = false;
};
SteamPrice steamPrice(const json &wallet, const std::string &plan, const std::string &method, long long amount, bool freshPeriod);

// A payment page on one of the allowed hosts: "sbp" the SBP QR page,
// "card" the bank's page, "stripe" Stripe's checkout.
std::string paymentLink(const std::string &method);
std::string cryptoAddress(const std::string &network);
bool plausibleAddress(const std::string &network, const std::string &address);
bool plausibleEmail(const std::string &text);
// The asset with that code in the wallet's list of crypto assets (list:
// "cryptoAssets" or "returnCryptoAssets"), or nullptr.
const json *findAsset(const json &wallet, const char *list, const std::string &code);
struct CryptoPrice {
    long long units = 0;        // of the asset, for the kopecks asked, rounded up
    long long minimumUnits = 0; // the provider's smallest payment
    long long minimumKopecks = 0;
    long long rate = 0;
    int decimals = 0;
};
CryptoPrice cryptoPrice(const json &asset, long long kopecks);
// An invoice to a fresh address for that many units of the asset.
json cryptoInvoice(const json &asset, long long units);

// Seeds (state_seed.cpp).
json seededWallet(double now);
json seededOperations(double now);
json newWallet();
// count settled operations of every kind but returns, newest 10 minutes
// ago, one every three hours.
json generatedHistory(double now, int count);

void registerWalletSeed(State &state);

} // namespace dbl
