/*
 * Stands in for the accessibility bus and its registry on the session bus, then finds a program's
 * accessible tree there and reads and operates it over D-Bus. AtSpiBus publishes two virtual
 * objects that answer a program's start-up questions, so it has to be started before that program
 * asks them. AtSpiClient finds the program by process id in attach(), keeps the root it found, and
 * from there walks the tree with blocking calls, turning raw replies into names, roles, states and
 * rectangles. AtSpiWatch runs beside it on its own thread and connection, collecting the names of
 * things as they come to show.
 */
#include "AtSpiClient.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
constexpr int callTimeoutMs = 5000;

// "org.a11y.Bus" at /org/a11y/bus: the address of the accessibility bus
// (here the session bus itself) and the switch that says a screen reader is
// on.
class AccessibilityBusObject : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    // Answers by member name alone, whatever the path or interface. Returning true tells Qt that
    // the message has been dealt with; false leaves it unhandled, so no reply of ours goes out for
    // other calls.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("GetAddress")) {
            // Handing back the session bus's own address makes the program open its accessibility
            // connection on the bus this test is already on, so both can be reached from one
            // connection.
            connection.send(message.createReply(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
            return true;
        }
        // Properties.Get carries the interface name and then the property name, hence two
        // arguments and index 1. Other properties are answered too, with false.
        if (message.member() == QLatin1String("Get") && message.arguments().size() == 2) {
            const QString property = message.arguments().at(1).toString();
            const bool on = property == QLatin1String("IsEnabled") || property == QLatin1String("ScreenReaderEnabled");
            // Get must return a D-Bus variant, so the bool is wrapped in QDBusVariant; a bare bool
            // would give the reply a different signature.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(on))));
            return true;
        }
        return false;
    }
};

// One listener as the registry lists it: its bus name and the events it
// asked for.
struct EventListener {
    QString bus;
    QString event;
};

// Writes the pair as a D-Bus structure of two strings. The field order is the wire format, so it
// must stay the same here and in the reading operator below.
QDBusArgument &operator<<(QDBusArgument &argument, const EventListener &listener)
{
    argument.beginStructure();
    argument << listener.bus << listener.event;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, EventListener &listener)
{
    argument.beginStructure();
    argument >> listener.bus >> listener.event;
    argument.endStructure();
    return argument;
}

} // namespace
// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed and reopened around it. It must also come before the first
// QVariant::fromValue on this type.
Q_DECLARE_METATYPE(EventListener)
namespace {

// "org.a11y.atspi.Registry": what a program asks when its bridge starts and
// when it sends a key. Someone listens to every object event (the program
// then sends them: who came to show, with its path); keys are nobody's; the
// program embeds its tree in a desktop that is this test.
class RegistryObject : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("GetRegisteredEvents")) {
            // The listener is named by this connection's own unique bus name, so the entry points
            // at a peer that really exists on the bus.
            const QList<EventListener> listeners{{connection.baseService(), QStringLiteral("object:")}};
            connection.send(message.createReply(QVariant::fromValue(listeners)));
            return true;
        }
        if (message.member() == QLatin1String("NotifyListenersSync") || message.member() == QLatin1String("NotifyListenersAsync")) {
            // False means that no listener consumed the key, so the program goes on to handle it
            // itself.
            connection.send(message.createReply(false));
            return true;
        }
        if (message.member() == QLatin1String("Embed")) {
            // The reply is one structure of bus name and object path, built by hand because no C++
            // type is registered for it. The path is the one start() also registers this object
            // under, so the reference can be called.
            QDBusArgument reference;
            reference.beginStructure();
            reference << connection.baseService() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
            reference.endStructure();
            connection.send(message.createReply(QVariant::fromValue(reference)));
            return true;
        }
        return false;
    }
};

// Reduces a reply to its first value and removes one layer of QDBusVariant, so property reads and
// plain method results look alike to callers. An error, a timeout or an empty reply gives an
// invalid QVariant, which then converts to an empty string, 0 or false.
QVariant firstArgument(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

AtSpiBus::AtSpiBus() = default;

// Each pointer is set in start() before anything is registered, so a start() that stopped halfway
// is undone here as well. Unregistering comes first, while the objects still exist, since the
// connection holds plain pointers to them.
AtSpiBus::~AtSpiBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_object) {
        bus.unregisterObject(QStringLiteral("/org/a11y/bus"));
        bus.unregisterService(QStringLiteral("org.a11y.Bus"));
    }
    if (m_registry) {
        bus.unregisterObject(QStringLiteral("/org/a11y/atspi/registry"), QDBusConnection::UnregisterTree);
        bus.unregisterObject(QStringLiteral("/org/a11y/atspi/accessible/root"));
        bus.unregisterService(QStringLiteral("org.a11y.atspi.Registry"));
    }
}

bool AtSpiBus::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    // Both the element and the list must be known to QtDBus before the registry can send its
    // listeners; without this the reply could not be marshalled.
    qDBusRegisterMetaType<EventListener>();
    qDBusRegisterMetaType<QList<EventListener>>();
    m_object = std::make_unique<AccessibilityBusObject>();
    m_registry = std::make_unique<RegistryObject>();
    // The chain stops at the first failure. Each service name is claimed after its objects are in
    // place, so whoever sees the name appear can call the object at once. SubPath lets the
    // registry object also answer for paths below its own, and the destructor takes those away
    // with UnregisterTree.
    return bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), m_object.get())
        && bus.registerService(QStringLiteral("org.a11y.Bus"))
        && bus.registerVirtualObject(QStringLiteral("/org/a11y/atspi/registry"), m_registry.get(), QDBusConnection::SubPath)
        && bus.registerVirtualObject(QStringLiteral("/org/a11y/atspi/accessible/root"), m_registry.get())
        && bus.registerService(QStringLiteral("org.a11y.atspi.Registry"));
}

// Lives in the watch's thread: hears the program's state changes there and
// reads the name of what turned showing at once.
class AtSpiWatch::Listener : public QObject
{
    Q_OBJECT
public:
    QStringList names() const
    {
        QMutexLocker lock(&m_mutex);
        return m_names;
    }

public Q_SLOTS:
    // Must run in the watch's thread, so start() invokes it there. The private named connection
    // keeps this traffic apart from the shared session connection. Empty service and path match
    // any sender and any object.
    bool listen()
    {
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("wallet-atspi-watch")));
        return m_bus->isConnected()
            && m_bus->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                              this, SLOT(stateChanged(QDBusMessage)));
    }
    // The handle is dropped before the named connection is closed, since a connection stays open
    // as long as a QDBusConnection still refers to it.
    void stop()
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("wallet-atspi-watch"));
    }
    // Taking the whole message instead of its arguments gives the slot the sender's bus name and
    // the object's path, which are what the name request needs.
    void stateChanged(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        // Argument 0 is the state's name and argument 1 its new value. For example, ("showing", 1)
        // passes, while ("showing", 0) and ("focused", 1) are dropped.
        if (arguments.size() < 2 || arguments.at(0).toString() != QLatin1String("showing") || arguments.at(1).toInt() != 1)
            return;
        QDBusMessage ask = QDBusMessage::createMethodCall(message.service(), message.path(),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        ask.setArguments({accessibleInterface, QStringLiteral("Name")});
        const QString name = firstArgument(m_bus->call(ask, QDBus::Block, callTimeoutMs)).toString();
        if (name.isEmpty())
            return;
        // The lock is taken after the blocking call, so names() in another thread never waits for
        // the bus, which may take up to callTimeoutMs.
        QMutexLocker lock(&m_mutex);
        m_names.append(name);
    }

private:
    std::unique_ptr<QDBusConnection> m_bus;
    mutable QMutex m_mutex;
    QStringList m_names;
};

AtSpiWatch::AtSpiWatch() = default;

AtSpiWatch::~AtSpiWatch()
{
    if (!m_thread)
        return;
    // The order matters: stop() needs the thread's event loop still running, and the blocking call
    // returns once the connection is gone. The listener is deleted after wait(), when no slot of
    // it can be running any more.
    QMetaObject::invokeMethod(m_listener, &Listener::stop, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_listener;
}

bool AtSpiWatch::start()
{
    if (m_thread)
        return true;
    m_thread = std::make_unique<QThread>();
    m_listener = new Listener;
    // The listener moves before the thread starts, and has no parent because an object with one
    // cannot be moved.
    m_listener->moveToThread(m_thread.get());
    m_thread->start();
    bool listening = false;
    // Blocks until listen() has run in the other thread, so when this returns true, the
    // subscription is made and the caller can go on to cause the changes it wants to hear of.
    QMetaObject::invokeMethod(m_listener, &Listener::listen, Qt::BlockingQueuedConnection, &listening);
    return listening;
}

QStringList AtSpiWatch::names() const
{
    return m_listener ? m_listener->names() : QStringList();
}

AtSpiClient::AtSpiClient()
    : m_bus(QDBusConnection::sessionBus())
{
}

// The C++ types in the arguments decide the D-Bus signature: an int goes out as "i", a uint as
// "u". Failures come back as an error message, which firstArgument() turns into an invalid value.
QDBusMessage AtSpiClient::call(const Node &node, const QString &interface, const QString &method,
                               const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    return m_bus.call(message, QDBus::Block, callTimeoutMs);
}

QVariant AtSpiClient::property(const Node &node, const QString &interface, const QString &name) const
{
    return firstArgument(call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                              {interface, name}));
}

// Call again if it returns false: the program may not have a window yet. The root is left as it
// was in that case.
bool AtSpiClient::attach(qint64 pid)
{
    const QStringList names = m_bus.interface()->registeredServiceNames().value();
    for (const QString &service : names) {
        // Unique names begin with a colon. Skipping the well-known ones avoids trying a connection
        // again under an alias.
        if (!service.startsWith(QLatin1Char(':')) || m_bus.interface()->servicePid(service).value() != pid)
            continue;
        const Node candidate{service, rootPath};
        // The program's own session connection has no tree; its
        // accessibility connection has, once a window is in it.
        if (property(candidate, accessibleInterface, QStringLiteral("ChildCount")).toInt() > 0) {
            m_root = candidate;
            return true;
        }
    }
    return false;
}

QList<AtSpiClient::Node> AtSpiClient::children(const Node &node) const
{
    QList<Node> out;
    const QVariant value = firstArgument(call(node, accessibleInterface, QStringLiteral("GetChildren")));
    if (!value.canConvert<QDBusArgument>())
        return out;
    // The argument is const so that the reading overloads of beginArray() and beginStructure() are
    // chosen; the non-const ones are for writing. Children can belong to another bus name, so each
    // node keeps its own service.
    const QDBusArgument array = value.value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString service;
        QDBusObjectPath path;
        array.beginStructure();
        array >> service >> path;
        array.endStructure();
        out.append(Node{service, path.path()});
    }
    array.endArray();
    return out;
}

QString AtSpiClient::name(const Node &node) const
{
    return property(node, accessibleInterface, QStringLiteral("Name")).toString();
}

QString AtSpiClient::description(const Node &node) const
{
    return property(node, accessibleInterface, QStringLiteral("Description")).toString();
}

QString AtSpiClient::role(const Node &node) const
{
    return firstArgument(call(node, accessibleInterface, QStringLiteral("GetRoleName"))).toString();
}

// States arrive as a bit set in 32-bit words, lowest states first. State 37, for instance, is word
// 37 / 32 = 1, bit 37 % 32 = 5. A reply too short for the word, or no reply at all, counts as the
// state not being set.
bool AtSpiClient::has(const Node &node, State state) const
{
    const QVariant value = firstArgument(call(node, accessibleInterface, QStringLiteral("GetState")));
    QList<uint> words;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> words;
    else
        words = value.value<QList<uint>>();
    const int word = int(state) / 32;
    return word < words.size() && (words.at(word) & (1u << (int(state) % 32)));
}

QString AtSpiClient::text(const Node &node) const
{
    // From offset 0 to -1, which stands for the end of the text.
    return firstArgument(call(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1})).toString();
}

bool AtSpiClient::setText(const Node &node, const QString &text)
{
    return firstArgument(call(node, QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("SetTextContents"), {text}))
        .toBool();
}

QStringList AtSpiClient::actions(const Node &node) const
{
    QStringList out;
    const QVariant value = firstArgument(call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions")));
    if (!value.canConvert<QDBusArgument>())
        return out;
    const QDBusArgument array = value.value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString name, description, keys;
        array.beginStructure();
        array >> name >> description >> keys;
        array.endStructure();
        // The program's order is kept, because act() uses a position in this list as the action's
        // index.
        out.append(name);
    }
    array.endArray();
    return out;
}

bool AtSpiClient::act(const Node &node, const QString &action)
{
    if (node.isNull())
        return false;
    // DoAction takes an index, not a name, so the list is asked for afresh on each call. If two
    // actions share a name, the first is taken.
    const int index = int(actions(node).indexOf(action));
    if (index < 0)
        return false;
    return firstArgument(call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {index})).toBool();
}

QRect AtSpiClient::extents(const Node &node) const
{
    // Coordinates of the screen (0), not of the window (1).
    const QVariant value =
        firstArgument(call(node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {0u}));
    if (!value.canConvert<QDBusArgument>())
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    const QDBusArgument box = value.value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    // The reply gives a position and a size, which is what this QRect constructor expects. A node
    // without the interface gives a null rectangle.
    return QRect(x, y, width, height);
}

void AtSpiClient::collect(const Node &node, QList<Node> &out, int depth) const
{
    // What is not on show is neither read out nor reachable, nor is what it
    // holds.
    if (depth > 80 || (depth > 0 && !has(node, Showing)))
        return;
    if (depth > 0)
        out.append(node);
    // A node is added before its children, so the result is in reading order of the tree, parents
    // first. Each visited node costs blocking calls for its state and its children.
    for (const Node &child : children(node))
        collect(child, out, depth + 1);
}

QList<AtSpiClient::Node> AtSpiClient::showing(const Node &from) const
{
    QList<Node> out;
    if (!from.isNull())
        collect(from, out, 0);
    return out;
}

QList<AtSpiClient::Node> AtSpiClient::showing() const
{
    QList<Node> out;
    if (!m_root.isNull())
        collect(m_root, out, 0);
    return out;
}

AtSpiClient::Node AtSpiClient::find(const QString &role, const QString &name) const
{
    // The name is compared first, so the role costs a bus call just for nodes whose name fits. An
    // empty role accepts any. The explicit this-> is needed because the parameters hide the
    // methods of the same name.
    return find([&](const Node &node) { return this->name(node) == name && (role.isEmpty() || this->role(node) == role); });
}

AtSpiClient::Node AtSpiClient::find(const std::function<bool(const Node &)> &match) const
{
    // The whole list is gathered before the first match is tried, so a predicate works on a
    // snapshot. With no match the result is a null node, which act() and showing() accept.
    for (const Node &node : showing()) {
        if (match(node))
            return node;
    }
    return {};
}

// One line per showing node, such as "push button 'Send' Sends the payment", in the same order in
// which find() tries them.
QString AtSpiClient::dump() const
{
    QString out;
    for (const Node &node : showing())
        out += role(node) + QStringLiteral(" '") + name(node) + QStringLiteral("' ") + description(node) + QLatin1Char('\n');
    return out;
}

#include "AtSpiClient.moc"
