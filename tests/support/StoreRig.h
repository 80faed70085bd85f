#pragma once

#include "FakeClock.h"
#include "ServiceDouble.h"
#include "model/WalletCredentials.h"
#include "platform/SecretBackend.h"

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <memory>

class WalletStore;

// A WalletStore against the service double, with a fake clock and secrets in
// memory. Every test function calls reset() for a fresh store, fresh
// defaults and an empty double:
//     StoreRig rig;                       // a member of the test object
//     QVERIFY(rig.open());                // initTestCase
//     rig.reset();                        // init
//     rig.signedInAccount();              // token in the keychain, "cloudAccount" set
//     QVERIFY(rig.startStore());          // start() through the launch minimum
//     rig.drive(5000);                    // one poll tick
class StoreRig
{
public:
    StoreRig();
    ~StoreRig();

    // Starts the double and makes it the service base.
    bool open();
    // A new store over empty defaults, secrets and double state, its
    // window in front (windowInFront back to true).
    void reset();
    // A new store in place of the old one, as after quitting and launching
    // again: the keychain, the defaults and the double keep what they hold.
    void relaunch();
    // The stores made from now on have a window in front, as most tests
    // want (WalletStore::setApplicationActive(true)); false: as the program
    // starts, inactive until its window is first activated.
    bool windowInFront = true;

    ServiceDouble service;
    FakeClock clock;
    MemorySecretBackend secrets;
    WalletStore &store() { return *m_store; }

    // Account "u1" (token "token-1") in the double, its token in the
    // keychain and "cloudAccount" set, so start() restores it. data goes to
    // the account's data (PIN, contacts ...).
    void signedInAccount(const QJsonObject &data = {});
    // Account "u2" ("Борис", token "token-2") in the double, and the
    // credentials a sign-in to it gives (store().acceptCredentials(...)).
    WalletCredentials anotherAccount();
    // Confirms this launch's run for "u1" in the double.
    void confirmRun(bool byPin);
    // The state the double answers from now on (a believable live account
    // with these members replaced).
    void answerState(const QJsonObject &members);
    // The body of such a state.
    static QByteArray stateBody(const QJsonObject &members);
    static QJsonObject operation(const QString &id, const QString &status, double created);

    // Runs the event loop until nothing is in flight: no network reply
    // unfinished (but those to heldPaths) and no worker busy.
    void settle();
    // Paths whose answers wait at a gate of the double the test opens
    // later: settle() and drive() do not wait for them (reset empties it).
    QStringList heldPaths;
    // Moves the fake clock ms forward, one due call at a time, settling the
    // event loop after each (so polls and replies interleave as in life).
    void drive(qint64 ms);
    // start() to its end (launch minimum included); false when it hangs.
    bool startStore();
    // Drives 50 ms at a time until the store's action has ended (at most
    // 10 s of the fake clock); false when it is still busy then.
    bool driveWhileBusy();
    // The status the double answers a request of its own with this bearer
    // token (and a run id).
    int answerStatus(const QByteArray &method, const QString &path, const QString &token);
    // Requests the double received for a path (target before "?").
    QList<ServiceDouble::Request> requestsTo(const QString &path);

private:
    void makeStore();

    std::unique_ptr<WalletStore> m_store;
};
