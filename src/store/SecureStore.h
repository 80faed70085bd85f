#pragma once

#include <QString>
#include <memory>
#include <optional>

// Secrets by item name ("cloud", "revocations", "paymentIntents",
// "balanceReturnIntents", "session-pin-<user id>") in the Secret Service:
// libsecret items with service "com.velmorrant.wallet" and account = the
// item name. Synchronous, main thread. A missing item reads as none and is
// never an error; failures throw WalletClientError with the customer's text.
class SecretBackend;

namespace SecureStore {

// The text stored under account, or none. interactive=false never unlocks a
// locked collection (and so never prompts); it fails instead.
std::optional<QString> read(const QString &account, bool interactive = true);
// Creates the item or replaces its text.
void save(const QString &text, const QString &account, bool interactive = true);
// Removes the item; removing a missing item succeeds.
void remove(const QString &account);

// Moves text (the contents of account, which could not be read as what it
// should hold) to a new item "<account>.unreadable-<UTC time>" and logs the
// move, naming the items only. Returns the new item's name. The caller then
// writes what it could salvage under account. Fails like save().
QString setAside(const QString &account, const QString &text, bool interactive = true);

// Tests may swap in another backend (an in-memory one); nullptr restores
// the Secret Service. The store does not take ownership.
void setBackend(SecretBackend *backend);

} // namespace SecureStore
