#include "app/WalletInstanceChannel.h"

#include "app/WalletAppLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const auto kChannelScheme = u"velmorrantwallet"_s;

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool sameUser(const QLocalSocket &socket)
{
    const std::optional<uid_t> uid = peerUser(socket.socketDescriptor());
    return uid && *uid == ::getuid();
}

std::optional<QUrl> callbackUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(kChannelScheme, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url;
}
} // namespace

WalletInstanceChannel::WalletInstanceChannel(QString directory, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_server(new QLocalServer(this))
{
    // Only the owner may connect to the socket file; a name in the abstract
    // namespace has no rights of its own, so there the peer check alone
    // keeps others out.
    m_server->setSocketOptions(usesAbstractName(m_directory) ? QLocalServer::AbstractNamespaceOption
                                                             : QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &WalletInstanceChannel::accept);
}

WalletInstanceChannel::~WalletInstanceChannel() = default;

QString WalletInstanceChannel::socketPath(const QString &directory)
{
    return directory + u"/instance.socket"_s;
}

QString WalletInstanceChannel::socketPath() const
{
    return socketPath(m_directory);
}

bool WalletInstanceChannel::usesAbstractName(const QString &directory)
{
    // sun_path holds 108 bytes with the closing zero.
    return QFile::encodeName(socketPath(directory)).size() >= 108;
}

QString WalletInstanceChannel::serverName(const QString &directory)
{
    if (!usesAbstractName(directory))
        return socketPath(directory);
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(directory), QCryptographicHash::Sha256);
    return u"com.velmorrant.wallet.%1.%2"_s.arg(::getuid()).arg(QString::fromLatin1(digest.toHex().left(32)));
}

bool WalletInstanceChannel::listen()
{
    if (!usesAbstractName(m_directory)) {
        // Whoever holds the lock owns the socket name: a file left there
        // belongs to a copy that has ended. (An abstract name goes away with
        // its process.)
        QLocalServer::removeServer(socketPath());
    }
    return m_server->listen(serverName(m_directory));
}

QString WalletInstanceChannel::errorString() const
{
    return m_server->errorString();
}

bool WalletInstanceChannel::isListening() const
{
    return m_server->isListening();
}

void WalletInstanceChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that says nothing is not kept waiting for.
        QTimer::singleShot(messageTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void WalletInstanceChannel::readFrom(QLocalSocket *socket)
{
    if (socket->property("walletDone").toBool())
        return;
    QByteArray buffer = socket->property("walletBuffer").toByteArray();
    buffer += socket->read(maximumMessage + 1 - buffer.size());
    if (buffer.size() > maximumMessage) {
        socket->setProperty("walletDone", true);
        socket->abort();
        return;
    }
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        socket->setProperty("walletBuffer", buffer);
        return;
    }
    socket->setProperty("walletDone", true);
    const std::optional<Message> message = decode(buffer.left(end));
    if (!message) {
        socket->abort();
        return;
    }
    if (m_waiting) {
        // Nothing taken: the launch waits for the lock, or for the program
        // that runs next.
        if (!std::exchange(m_waitSaid, true))
            qCInfo(lcWalletApp) << "a launch was asked to wait for the instance lock";
        socket->write("wait\n");
        socket->flush();
        socket->disconnectFromServer();
        return;
    }
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT activationRequested(message->activationToken);
    if (message->callback)
        Q_EMIT callbackReceived(*message->callback);
    else if (message->link)
        Q_EMIT unreadLinkReceived();
}

namespace {

// One try of a hand-over: none when nothing listens (yet); noAnswer when
// the listener gave no answer in time or closed the connection without a
// word (it ended meanwhile).
std::optional<WalletInstanceChannel::Delivery> tryOnce(const QString &directory, const QByteArray &payload,
                                                       const QDeadlineTimer &deadline)
{
    using Delivery = WalletInstanceChannel::Delivery;
    const auto remaining = [&deadline] { return int(qMax<qint64>(deadline.remainingTime(), 1)); };
    QLocalSocket socket;
    if (WalletInstanceChannel::usesAbstractName(directory))
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(WalletInstanceChannel::serverName(directory));
    if (!socket.waitForConnected(remaining()))
        return std::nullopt;
    // The folder is private, but the answer still has to come from us; an
    // abstract name anyone may have taken.
    if (!sameUser(socket))
        return Delivery::foreignListener;
    socket.write(payload);
    if (!socket.waitForBytesWritten(remaining()))
        return Delivery::noAnswer;
    QByteArray answer;
    while (!answer.contains('\n') && !deadline.hasExpired() && socket.waitForReadyRead(remaining()))
        answer += socket.readAll();
    answer += socket.readAll();
    if (answer.startsWith("ok\n"))
        return Delivery::delivered;
    return answer.startsWith("wait\n") ? Delivery::holderWaits : Delivery::noAnswer;
}

} // namespace

WalletInstanceChannel::Delivery WalletInstanceChannel::send(const QString &directory, const Message &message,
                                                             int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray payload = encode(message);
    while (true) {
        if (const auto delivery = tryOnce(directory, payload, deadline))
            return *delivery;
        if (deadline.hasExpired())
            return Delivery::nobodyListening;
        QThread::msleep(50);
    }
}

WalletInstanceChannel::Delivery WalletInstanceChannel::handOver(const QString &directory, const Message &message,
                                                                 const std::function<bool()> &takeLock, int timeoutMs)
{
    const QByteArray payload = encode(message);
    // Nobody listens from the start: given up after timeoutMs.
    const QDeadlineTimer listened(timeoutMs);
    // Once the holder was heard, it is waited for while it holds the lock,
    // silentTries answers' time at most from its last "wait" on: one that
    // takes the connection and gives no answer (it ends: its event loop is
    // over and its process not yet; or it is slow, on a busy computer), or
    // no longer listens (it ends, or the program that answers next starts).
    QDeadlineTimer answered(qint64(silentTries) * timeoutMs);
    bool heard = false;
    while (true) {
        const auto delivery = tryOnce(directory, payload, QDeadlineTimer(timeoutMs));
        if (delivery == Delivery::delivered || delivery == Delivery::foreignListener)
            return *delivery;
        heard = heard || delivery;
        // The holder finishes what it does, then ends or runs a program:
        // time enough to answer from then on.
        if (delivery == Delivery::holderWaits)
            answered = QDeadlineTimer(qint64(silentTries) * timeoutMs);
        if (takeLock())
            return Delivery::lockTaken;
        if (delivery == Delivery::noAnswer && answered.hasExpired())
            return Delivery::noAnswer;
        if (!delivery && (heard ? answered : listened).hasExpired())
            return Delivery::nobodyListening;
        QThread::msleep(delivery ? 100 : 50);
    }
}

void WalletInstanceChannel::holdLaunches(const QString &directory)
{
    int argc = 1;
    char name[] = "velmorrant-wallet";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    WalletInstanceChannel channel(directory);
    channel.setWaiting(true);
    if (!channel.listen())
        return;
    QCoreApplication::exec();
}

std::optional<QUrl> WalletInstanceChannel::callbackArgument(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (std::optional<QUrl> url = callbackUrl(argument))
            return url;
    }
    return std::nullopt;
}

WalletInstanceChannel::Message WalletInstanceChannel::launchMessage(const QStringList &arguments)
{
    Message message;
    message.callback = callbackArgument(arguments);
    // A link a page opened may not read (a bar in its query, a stray "%"),
    // or be of another scheme: still no plain launch.
    message.link = std::any_of(arguments.cbegin(), arguments.cend(), [](const QString &argument) { return !argument.isEmpty(); });
    return message;
}

QByteArray WalletInstanceChannel::encode(const Message &message)
{
    QJsonObject object{{u"activate"_s, true}};
    if (message.link || message.callback)
        object.insert(u"link"_s, true);
    if (message.callback)
        object.insert(u"callback"_s, QString::fromUtf8(message.callback->toEncoded()));
    if (plausibleToken(message.activationToken))
        object.insert(u"activationToken"_s, message.activationToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<WalletInstanceChannel::Message> WalletInstanceChannel::decode(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.value(u"activate"_s) != QJsonValue(true))
        return std::nullopt;
    Message message;
    const QJsonValue callback = object.value(u"callback"_s);
    if (callback.isString())
        message.callback = callbackUrl(callback.toString());
    message.link = message.callback || !callback.isUndefined() || object.value(u"link"_s) == QJsonValue(true);
    const QString token = object.value(u"activationToken"_s).toString();
    if (plausibleToken(token))
        message.activationToken = token;
    return message;
}

bool WalletInstanceChannel::plausibleToken(const QString &token)
{
    if (token.isEmpty() || token.size() > 256)
        return false;
    for (QChar c : token) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}
