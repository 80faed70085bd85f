#pragma once

#include "model/Json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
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

// An item that holds one JSON object of entries, read so that it is never a
// dead end: the entries reads() accepts are kept; when anything did not read
// (the text is no JSON object, or an entry was refused) the text is set
// aside once and the readable entries are written back in its place.
// keepFirst, when given, is called with what was found before anything is
// set aside (to keep a notice of what was lost): when it throws, the item
// stays as it was and the failure passes on. What it adds to readable is
// written back with the rest, in the same save.
struct Entries {
    QJsonObject readable;
    // Keys of the entries refused, when the text was an object.
    QStringList lost;
    // The set-aside text; empty when the item read whole (or was missing).
    QString unreadable;
    // The text was no JSON object at all.
    bool wholeLost = false;
};
Entries readEntries(const QString &account, const std::function<bool(const QJsonValue &)> &reads, bool interactive = true,
                    const std::function<void(Entries &)> &keepFirst = {});
// The reads() of records of type Record (Record::fromJson does not throw).
template<typename Record>
bool readsAs(const QJsonValue &entry)
{
    try {
        Record::fromJson(entry);
        return true;
    } catch (const JsonDecodeError &) {
        return false;
    }
}

// Tests may swap in another backend (an in-memory one); nullptr restores
// the Secret Service. The store does not take ownership.
void setBackend(SecretBackend *backend);

} // namespace SecureStore
