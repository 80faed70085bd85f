// secret-prompt-double: a stand-in for the desktop's keyring (the Secret
// Service, org.freedesktop.secrets) on the session bus it is given, holding
// one locked item:
//     secret-prompt-double <account> <secret>
// finds the item of the wallet's attributes {service: com.velmorrant.wallet,
// account: <account>} and keeps it locked until it is unlocked through a
// prompt, which stays open for as long as the test wants: as the desktop's
// unlock prompt waits for the customer. It says on stdout:
//     ready        the name is taken
//     prompting    a program has asked the prompt to show
//     unlocked     the prompt was answered (a line on stdin answers it)
// Only what libsecret's search and read of an item need is served (a plain
// session; no collections, no writes).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A secret as the Secret Service sends it: (oayays).
struct EncodedSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const EncodedSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, EncodedSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

using Attributes = QMap<QString, QString>;
using Secrets = QMap<QDBusObjectPath, EncodedSecret>;

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

const QString root = u"/org/freedesktop/secrets"_s;
const QString itemPath = root + u"/collection/login/1"_s;
const QString sessionPath = root + u"/session/1"_s;
const QString promptPath = root + u"/prompt/1"_s;

class SecretService : public QDBusVirtualObject
{
public:
    SecretService(QString account, QByteArray secret)
        : m_account(std::move(account))
        , m_secret(std::move(secret))
    {
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() == u"org.freedesktop.DBus.Properties"_s && member == u"GetAll"_s) {
            connection.send(message.createReply(QVariant::fromValue(properties(message.path()))));
        } else if (message.interface() == u"org.freedesktop.DBus.Properties"_s && member == u"Get"_s) {
            const QVariant value = properties(message.path()).value(arguments.value(1).toString());
            if (!value.isValid())
                return refuse(message, connection);
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        } else if (member == u"OpenSession"_s) {
            // Plain only: the caller falls back to it.
            if (arguments.value(0).toString() != u"plain"_s)
                connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.NotSupported"_s, u"plain only"_s));
            else
                connection.send(message.createReply({QVariant::fromValue(QDBusVariant(QString())),
                                                     QVariant::fromValue(QDBusObjectPath(sessionPath))}));
        } else if (member == u"SearchItems"_s) {
            const auto wanted = qdbus_cast<Attributes>(arguments.value(0));
            QList<QDBusObjectPath> unlocked;
            QList<QDBusObjectPath> locked;
            if (wanted == attributes())
                (m_locked ? locked : unlocked).append(QDBusObjectPath(itemPath));
            connection.send(message.createReply({QVariant::fromValue(unlocked), QVariant::fromValue(locked)}));
        } else if (member == u"Unlock"_s) {
            const QList<QDBusObjectPath> none;
            connection.send(message.createReply(
                {QVariant::fromValue(m_locked ? none : QList<QDBusObjectPath>{QDBusObjectPath(itemPath)}),
                 QVariant::fromValue(QDBusObjectPath(m_locked ? promptPath : u"/"_s))}));
        } else if (member == u"Prompt"_s && message.path() == promptPath) {
            connection.send(message.createReply());
            say("prompting");
        } else if (member == u"GetSecrets"_s) {
            Secrets secrets;
            if (!m_locked)
                secrets.insert(QDBusObjectPath(itemPath), {QDBusObjectPath(sessionPath), {}, m_secret, u"text/plain"_s});
            connection.send(message.createReply(QVariant::fromValue(secrets)));
        } else if (member == u"GetSecret"_s && message.path() == itemPath && !m_locked) {
            connection.send(message.createReply(
                QVariant::fromValue(EncodedSecret{QDBusObjectPath(sessionPath), {}, m_secret, u"text/plain"_s})));
        } else {
            return refuse(message, connection);
        }
        return true;
    }

    // The customer answered the prompt: the item is unlocked.
    void answer(const QDBusConnection &connection)
    {
        if (!m_locked)
            return;
        m_locked = false;
        QDBusMessage completed = QDBusMessage::createSignal(promptPath, u"org.freedesktop.Secret.Prompt"_s, u"Completed"_s);
        completed << false << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(itemPath)})));
        connection.send(completed);
        say("unlocked");
    }

private:
    Attributes attributes() const
    {
        return {{u"service"_s, u"com.velmorrant.wallet"_s}, {u"account"_s, m_account}};
    }

    QVariantMap properties(const QString &path) const
    {
        if (path != itemPath)
            return {};
        return {{u"Locked"_s, m_locked},
                {u"Attributes"_s, QVariant::fromValue(attributes())},
                {u"Label"_s, u"com.velmorrant.wallet: "_s + m_account},
                {u"Created"_s, QVariant::fromValue(quint64(1'800'000'000))},
                {u"Modified"_s, QVariant::fromValue(quint64(1'800'000'000))}};
    }

    static bool refuse(const QDBusMessage &message, const QDBusConnection &connection)
    {
        connection.send(message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownMethod"_s, message.member()));
        return true;
    }

    QString m_account;
    QByteArray m_secret;
    bool m_locked = true;
};

} // namespace


int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: secret-prompt-double <account> <secret>\n");
        return 2;
    }
    qDBusRegisterMetaType<EncodedSecret>();
    qDBusRegisterMetaType<Attributes>();
    qDBusRegisterMetaType<Secrets>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    SecretService service(QString::fromUtf8(argv[1]), QByteArray(argv[2]));
    if (!bus.registerVirtualObject(root, &service, QDBusConnection::SubPath) || !bus.registerService(u"org.freedesktop.secrets"_s)) {
        std::fprintf(stderr, "secret-prompt-double: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // A line on stdin answers the prompt; its end ends this program.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        service.answer(bus);
    });
    say("ready");
    return app.exec();
}
