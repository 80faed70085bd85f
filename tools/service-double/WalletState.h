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
// Areas whose operations move on by themselves on the double's clock (a
// catalogue order is delivered a while after it is paid) register how, once
// at start; every read of an account's operations applies them first. A hook
// gets the account's operations and must not read them through operationsOf.
void onOperationsRead(std::function<void(Account &, State &, json &operations)> hook);

// The answer of GET /v1/state: the wallet plus the ten newest operations.
json stateAnswer(Account &account, State &state, bool activities);
// An operation as answered, without "activity" unless activities are asked.
json operationAnswer(const json &operation, bool activities);

// Seeds (state_seed.cpp).
json seededWallet(double now);
json seededOperations(double now);
json newWallet();

void registerWalletSeed(State &state);

} // namespace dbl
