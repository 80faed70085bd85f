#pragma once

#include "app/WalletInstanceChannel.h"
#include "app/WalletInstanceLock.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <optional>

class WalletStore;

// The application's side of the process lifecycle: one running copy per user
// (the instance lock, and the channel through which a second launch reaches
// the running copy), the dark appearance, quitting when the window closes and
// stopping the store on the way out. main() makes it before anything else.
class WalletAppDelegate : public QObject
{
    Q_OBJECT
public:
    // Uses WalletInstanceLock::defaultDirectory().
    explicit WalletAppDelegate(QObject *parent = nullptr);
    // Uses another lock folder (tests).
    explicit WalletAppDelegate(const QString &lockDirectory, QObject *parent = nullptr);
    ~WalletAppDelegate() override;

    // The single-instance check, before any window exists. False when another
    // copy runs: it has been asked to come forward (and handed the sign-in
    // callback among arguments, if any) and this copy should exit with
    // exitCode(): 0 when the running copy answered; when it did not, a line
    // on stderr says so (and that a sign-in address was not delivered) and
    // the code is 1. A holder that runs no program now (an update's
    // supervisor finishing a verdict) asks it to wait: it waits for the lock,
    // and goes on once it holds it (true), or hands over to the program that
    // runs next. A lock that cannot be set up lets the launch go on.
    bool willFinishLaunching(const QStringList &arguments);
    int exitCode() const { return m_exitCode; }
    // The dark appearance for the whole application; quitting with the window.
    void didFinishLaunching();
    // Closing the one window quits the application.
    static bool shouldTerminateAfterLastWindowClosed() { return true; }
    // On the way out: stops the store once it was handed over; nothing else.
    void willTerminate();

    // Set once by the launch job. A sign-in callback that arrived earlier is
    // delivered now.
    void setStore(WalletStore *store);
    WalletStore *store() const { return m_store; }

    WalletInstanceLock &instance() { return m_instance; }
    WalletInstanceChannel &channel() { return *m_channel; }

Q_SIGNALS:
    // A second launch asked for the window: a plain launch, or one whose
    // sign-in link a waiting sign-in took. A launch with any other link is
    // dropped without taking the front.
    void activationRequested(const QString &activationToken);

private:
    // Goes on as the one copy (the lock taken, result locked) or without the lock.
    bool runsAlone(WalletInstanceLock::Result result);
    // What one hand-over of a later launch asked for.
    struct HandOver
    {
        QString token;
        bool link = false;  // it brought a sign-in link
        bool taken = false; // a waiting sign-in took that link
    };
    // Whether a waiting sign-in took the link.
    bool deliver(const QUrl &url);
    // The oldest hand-over not yet settled: the window comes forward, or not.
    void settleHandOver();

    QList<HandOver> m_handOvers;

    QPointer<WalletStore> m_store;
    WalletInstanceLock m_instance;
    WalletInstanceChannel *m_channel;
    std::optional<QUrl> m_pendingCallback;
    bool m_stopped = false;
    int m_exitCode = 0;
};
