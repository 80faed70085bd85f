#pragma once

#include "QmlTestSupport.h"
#include "TestWaits.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;
class QQmlApplicationEngine;
class QQmlEngine;
class QQuickItem;
class QQuickView;
class QQuickWindow;

// A window of QML under test, driven the way a person or a screen reader
// would: items are found by objectName or accessible name, clicked with the
// mouse at their centre or pressed through their accessibility action, typed
// into, and photographed into WALLET_ARTIFACTS_DIR. Every Qt warning from
// loading (or watch()) to close() fails the test.
//     WindowFixture ui;
//     ui.loadData(kHarness);          // a Window; or load(url), or loadItem(url, size)
//     ui.click(u"saveButton"_s);
//     ui.waitFor(u"savedToast"_s);
//     ui.shot(u"saved"_s);
//     ui.close();                     // in cleanup(): fails on any warning
// The actions record a test failure (and return false) when the item is not
// there or not on show.
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    // Make the window (a QML Window, from source or a file) and wait until it
    // is exposed. A window still open is closed first.
    bool loadData(const QByteArray &qml);
    bool load(const QUrl &url);
    // An Item in a QQuickView of that size that sizes the item to the view.
    bool loadItem(const QUrl &url, QSize size);
    // Ask for the keyboard focus and wait until the window has it.
    bool activate();
    // Start collecting warnings before the window is made (loading does).
    // Not before QTest runs: it installs its own message handler.
    void watch();
    // Destroy the window and fail the test on any warning since loading or
    // watch().
    void close();
    // Fail the test on the warnings so far, then forget them.
    void checkWarnings();
    QStringList warnings() const;

    // Called with the window as soon as it is made, before its first frame
    // (to watch that frame).
    std::function<void(QQuickWindow *)> onMade;

    bool isOpen() const { return m_window != nullptr; }
    QQuickWindow *window() const { return m_window; }
    QQmlEngine *engine() const;
    // The root object of the QML that was loaded.
    QObject *rootObject() const;

    // Breadth first from `from` (the whole window by default): the first item
    // with that objectName, else the first whose accessible name it is; an
    // item on show comes before one that is hidden. nullptr when none.
    QQuickItem *find(const QString &name, QQuickItem *from = nullptr) const;
    // As find(), and then the window's other objects by objectName: a popup
    // is no item of the tree, only its content is.
    QObject *findObject(const QString &name) const;
    // The items on show with that objectName, in the order of the tree.
    QList<QQuickItem *> findAll(const QString &name, QQuickItem *from = nullptr) const;
    // There is such an item and it is on show.
    bool shown(const QString &name, QQuickItem *from = nullptr) const;
    // Its "text" property, or "<none>" when there is no such item.
    QString text(const QString &name, QQuickItem *from = nullptr) const;
    // Wait until such an item is on show; nullptr (and a failure) when it
    // does not come.
    QQuickItem *waitFor(const QString &name, int timeoutMs = WalletTestMain::waitMs);
    // Wait until every animation the items run from C++ (the dashboard's
    // entrance, a reveal) has reached its end; one still waiting out its
    // delay counts as running. In place of a sleep before a picture.
    bool waitForStill(int timeoutMs = WalletTestMain::waitMs);
    // Wait until the window has drawn a frame from now on: the layouts are
    // polished and what changed before the call is on screen.
    bool waitForFrame(int timeoutMs = WalletTestMain::waitMs);

    // Scroll every Flickable around the item (the nearest first) so that
    // the item lies inside it, as a person scrolls before a click or a
    // picture; one already inside stays put. Returns the item, or nullptr
    // (and a failure) when there is none.
    QQuickItem *reveal(const QString &name);
    QQuickItem *reveal(QQuickItem *item);

    // A left click at the centre of the item, which must be on show and
    // inside the window.
    bool click(const QString &name);
    bool click(QQuickItem *item);
    void clickAt(QPoint point);
    // The accessibility press action, as a screen reader sends it.
    bool press(const QString &name);
    bool press(QQuickItem *item);
    // Key presses that type the text into the item with the keyboard focus.
    void type(const QString &text);
    // A picture of the window as <WALLET_ARTIFACTS_DIR>/<name>.png.
    bool shot(const QString &name);

private:
    bool adopt(QObject *root);

    std::unique_ptr<WarningGuard> m_guard;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
    QQuickWindow *m_window = nullptr;
};
