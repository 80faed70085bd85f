#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// How a second launch reaches the copy that already runs: a local socket
// "instance.socket" in the private lock folder, or, when that path is too
// long for a socket address (108 bytes), a name in Linux's abstract socket
// namespace made from the folder and the user id. The second copy sends one
// small JSON message — come forward, and the sign-in callback address it was
// started with, if any, or that it came with a link that does not read as
// one — and the running copy answers "ok". Only a peer of
// the same user is heard, and only a listener of the same user is told
// anything (both ends check the peer's credentials); a message is at most a few kilobytes and must
// arrive within a few seconds. The address is untrusted: it is only passed
// on (callbackReceived), never acted on here. While the copy that holds the
// lock runs no program that could take a launch (the supervisor of an
// update's trial finishing its verdict after its program ended), a process
// of its answers "wait" instead (holdLaunches): the second copy then waits
// for the lock and runs, or hands over to the program that runs next
// (handOver), so that no launch is lost meanwhile.
class WalletInstanceChannel : public QObject
{
    Q_OBJECT
public:
    // What a second launch hands over.
    struct Message {
        std::optional<QUrl> callback;
        // The launch was started with a link (any argument): one that does
        // not read as a sign-in callback comes as a link no sign-in takes,
        // never as a plain launch.
        bool link = false;
        // The desktop's activation token of the second launch (Wayland's
        // XDG_ACTIVATION_TOKEN), so the running copy may take the focus.
        QString activationToken;
    };

    // How a hand-over ended.
    enum class Delivery {
        // The running copy answered "ok".
        delivered,
        // Nothing listened at the socket until the time was up.
        nobodyListening,
        // A listener took the connection but gave no answer in time.
        noAnswer,
        // The listener belongs to another user: nothing was sent to it.
        foreignListener,
        // The copy that holds the lock runs no program now, and asked this
        // launch to wait for the lock (nothing was taken from it).
        holderWaits,
        // handOver(): the lock came free meanwhile, and this launch took it.
        lockTaken,
    };

    // Longest message read; longer ones are dropped unanswered.
    static constexpr qsizetype maximumMessage = 16 * 1024;
    // How long a connection may take to say what it wants.
    static constexpr int messageTimeoutMs = 5000;
    // handOver(): the answers' time a holder that takes connections and
    // gives no answer is waited for while it holds the lock.
    static constexpr int silentTries = 3;

    explicit WalletInstanceChannel(QString directory, QObject *parent = nullptr);
    ~WalletInstanceChannel() override;

    // The running copy: listens, replacing a socket file left by a copy that
    // ended. Call only while holding the instance lock of the same folder.
    bool listen();
    bool isListening() const;
    // Why listen() failed.
    QString errorString() const;
    QString socketPath() const;
    static QString socketPath(const QString &directory);
    // Where the channel of directory is reached: socketPath() while it fits
    // in a socket address, else the abstract name (usesAbstractName()).
    static QString serverName(const QString &directory);
    static bool usesAbstractName(const QString &directory);

    // The second copy: hands message to the copy that holds the lock and
    // waits for its answer, for up to timeoutMs in all, retrying the
    // connection meanwhile (the running copy may still be starting).
    static Delivery send(const QString &directory, const Message &message, int timeoutMs = 5000);
    // The same, waiting as long as the holder asks it to: between tries,
    // takeLock() tries to take the lock, and true from it (the holder has
    // ended) ends the hand-over with lockTaken. A holder that closes the
    // connection without a word (it is ending) or gives no answer in
    // timeoutMs (it is slow, or ending), or that no longer listens once it
    // was heard, is tried again while it holds the lock, silentTries times
    // timeoutMs at most from its last "wait" on (then noAnswer, or
    // nobodyListening); a holder never heard is given up when nothing
    // listens for timeoutMs (nobodyListening).
    static Delivery handOver(const QString &directory, const Message &message, const std::function<bool()> &takeLock,
                             int timeoutMs = 5000);

    // Answers every launch with "wait", taking nothing from it.
    void setWaiting(bool waiting) { m_waiting = waiting; }
    // Runs an event loop that answers every launch reaching directory's
    // channel with "wait", until this process is ended; returns at once when
    // it cannot listen. For a process of its own that holds no Qt
    // application yet (UpdateRelaunch::setLaunchHolder), as the holder of
    // the lock that runs no program now.
    static void holdLaunches(const QString &directory);

    // The sign-in callback among a launch's arguments (the program name
    // left out): the first that is a valid address with the scheme
    // "velmorrantwallet". Everything else is ignored.
    static std::optional<QUrl> callbackArgument(const QStringList &arguments);
    // What a launch with these arguments (the program name left out) hands
    // over: its callback, and whether it came with a link at all. Only a
    // launch without arguments (empty ones aside) is a plain one.
    static Message launchMessage(const QStringList &arguments);
    static QByteArray encode(const Message &message);
    // None when data is not a well-formed message; a callback that is not a
    // valid "velmorrantwallet" address is left out, and the message then
    // still brings a link (one nobody takes).
    static std::optional<Message> decode(const QByteArray &data);
    // Whether the token may be passed to the desktop: printable ASCII
    // without spaces, at most 256 characters.
    static bool plausibleToken(const QString &token);

Q_SIGNALS:
    // A second launch asked this copy to come forward.
    void activationRequested(const QString &activationToken);
    // A second launch was started with a sign-in callback address.
    void callbackReceived(const QUrl &url);
    // A second launch was started with a link that is no sign-in callback
    // (malformed, another scheme, unreadable): after activationRequested,
    // in its place of callbackReceived.
    void unreadLinkReceived();

private:
    void accept();
    void readFrom(QLocalSocket *socket);

    QString m_directory;
    QLocalServer *m_server;
    bool m_waiting = false;
    bool m_waitSaid = false;
};
