#pragma once

#include <QDBusConnection>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDBusVirtualObject;
class QThread;

// Another program's window as a screen reader reads it: the AT-SPI tree of
// accessible objects over D-Bus, its names, roles and states, its actions
// and its geometry.
//
// No accessibility bus daemon is needed: AtSpiBus answers "org.a11y.Bus" on
// the session bus itself and hands out the session bus as the accessibility
// bus, so a Qt program started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in
// this session registers its tree there; and it answers as the registry
// that a screen reader listens to the program's object events, so the
// program sends them (AtSpiWatch hears them). Use it in a private session
// (runInPrivateKeyring) and start it before the program.
//     AtSpiBus bus;
//     QVERIFY(bus.start());
//     ... start the program ...
//     AtSpiClient app;
//     QVERIFY(QTest::qWaitFor([&] { return app.attach(process.processId()); }, 20000));
//     QVERIFY(app.press(app.find(u"push button"_s, u"Готово"_s)));
class AtSpiBus
{
public:
    AtSpiBus();
    ~AtSpiBus();
    bool start();

private:
    std::unique_ptr<QDBusVirtualObject> m_object;
    std::unique_ptr<QDBusVirtualObject> m_registry;
};

// What comes to show in the program's window, heard as it happens: the name
// of every object the program says turned showing, read the moment it says
// so in a thread of the watch's own, whatever the test is doing meanwhile.
// So a notice that goes by itself (a toast, 4 s) is heard however long the
// test takes over reading the tree. Start it before what brings the object.
//     AtSpiWatch watch;
//     QVERIFY(watch.start());
//     ... press ...
//     QVERIFY(QTest::qWaitFor([&] { return watch.heard(u"Вы вошли в свой Dodazu"_s); }, 20000));
class AtSpiWatch
{
public:
    AtSpiWatch();
    ~AtSpiWatch();
    bool start();
    // The names heard so far, in their order.
    QStringList names() const;
    bool heard(const QString &name) const { return names().contains(name); }

private:
    class Listener;
    std::unique_ptr<QThread> m_thread;
    Listener *m_listener = nullptr;
};

class AtSpiClient
{
public:
    // One accessible object: its owner's bus name and its object path.
    struct Node {
        QString service;
        QString path;
        bool isNull() const { return path.isEmpty(); }
    };

    // States of AT-SPI's state set (bit numbers).
    enum State { Checked = 4, Enabled = 8, Focused = 12, Sensitive = 24, Showing = 25, Visible = 30 };

    AtSpiClient();

    // Finds the tree of the program with that process id; false until it has
    // registered one with a window in it.
    bool attach(qint64 pid);
    Node root() const { return m_root; }

    QList<Node> children(const Node &node) const;
    QString name(const Node &node) const;
    QString description(const Node &node) const;
    // As AT-SPI names roles: "push button", "label", "heading", "check box",
    // "page tab", "graphic", "text" ...
    QString role(const Node &node) const;
    bool has(const Node &node, State state) const;
    // What a text object holds (the text interface): a field's value.
    QString text(const Node &node) const;
    // Replaces what an editable text holds, as typing it would.
    bool setText(const Node &node, const QString &text);
    // The object's action names ("Press", "Toggle", "SetFocus" ...).
    QStringList actions(const Node &node) const;
    // Does the named action, as a screen reader's user would; false when
    // the object has no such action or the call failed.
    bool act(const Node &node, const QString &action);
    bool press(const Node &node) { return act(node, QStringLiteral("Press")); }
    // The object's frame in screen coordinates.
    QRect extents(const Node &node) const;

    // Every object on show, depth first; or only those under `from`.
    QList<Node> showing() const;
    QList<Node> showing(const Node &from) const;
    // The first object on show with that role (empty: any) and name; a null
    // node when there is none.
    Node find(const QString &role, const QString &name) const;
    Node find(const std::function<bool(const Node &)> &match) const;
    // The tree on show, one object a line: role, name, description.
    QString dump() const;

private:
    QDBusMessage call(const Node &node, const QString &interface, const QString &method, const QVariantList &arguments = {}) const;
    QVariant property(const Node &node, const QString &interface, const QString &name) const;
    void collect(const Node &node, QList<Node> &out, int depth) const;

    QDBusConnection m_bus;
    Node m_root;
};
