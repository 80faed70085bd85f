#include "WindowFixture.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QVariantAnimation>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {
bool fail(const QString &what)
{
    return QTest::qVerify(false, "WindowFixture", qPrintable(what), __FILE__, __LINE__);
}

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Breadth first; an item on show wins over a hidden one of the same name.
template<typename Match>
QQuickItem *search(QQuickItem *from, Match matches)
{
    QQuickItem *hidden = nullptr;
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item)
            continue;
        if (matches(item)) {
            if (isShown(item))
                return item;
            if (!hidden)
                hidden = item;
        }
        queue.append(item->childItems());
    }
    return hidden;
}

// The content position (contentX or contentY) at which a view of `extent`
// shows [start, start + size) of its content: `now` when it shows it already,
// else one that puts the start a third into the view, within the bounds.
qreal scrolledTo(qreal now, qreal start, qreal size, qreal extent, qreal lowest, qreal highest)
{
    if (start >= now && start + size <= now + extent)
        return now;
    return std::clamp(start - extent / 3, lowest, std::max(lowest, highest));
}
} // namespace

WindowFixture::WindowFixture() = default;

void WindowFixture::watch()
{
    if (!m_guard)
        m_guard = std::make_unique<WarningGuard>();
}

WindowFixture::~WindowFixture()
{
    m_engine.reset();
    m_view.reset();
}

bool WindowFixture::adopt(QObject *root)
{
    m_window = qobject_cast<QQuickWindow *>(root);
    if (!m_window)
        return fail(QStringLiteral("the QML did not make a window:\n") + warnings().join(QLatin1Char('\n')));
    if (onMade)
        onMade(m_window);
    if (!QTest::qWaitForWindowExposed(m_window))
        return fail(QStringLiteral("the window was not exposed"));
    return true;
}

bool WindowFixture::loadData(const QByteArray &qml)
{
    close();
    watch();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    prepareEngine(*m_engine);
    m_engine->loadData(qml);
    return adopt(m_engine->rootObjects().value(0));
}

bool WindowFixture::load(const QUrl &url)
{
    close();
    watch();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    prepareEngine(*m_engine);
    m_engine->load(url);
    return adopt(m_engine->rootObjects().value(0));
}

bool WindowFixture::loadItem(const QUrl &url, QSize size)
{
    close();
    watch();
    m_view = std::make_unique<QQuickView>();
    prepareEngine(*m_view->engine());
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(size);
    m_view->setSource(url);
    if (m_view->status() != QQuickView::Ready)
        return fail(QStringLiteral("the QML did not load:\n") + warnings().join(QLatin1Char('\n')));
    m_view->show();
    return adopt(m_view.get());
}

bool WindowFixture::activate()
{
    if (!m_window)
        return fail(QStringLiteral("no window"));
    return bringToFront(m_window) || fail(QStringLiteral("the window did not become active"));
}

void WindowFixture::close()
{
    m_window = nullptr;
    m_engine.reset();
    m_view.reset();
    checkWarnings();
    m_guard.reset();
}

void WindowFixture::checkWarnings()
{
    const QStringList seen = warnings();
    if (m_guard)
        m_guard->clear();
    if (!seen.isEmpty())
        fail(seen.join(QLatin1Char('\n')));
}

QStringList WindowFixture::warnings() const
{
    return m_guard ? m_guard->warnings() : QStringList();
}

QQmlEngine *WindowFixture::engine() const
{
    if (m_view)
        return m_view->engine();
    return m_engine.get();
}

QObject *WindowFixture::rootObject() const
{
    if (m_view)
        return m_view->rootObject();
    return m_engine ? m_engine->rootObjects().value(0) : nullptr;
}

QQuickItem *WindowFixture::find(const QString &name, QQuickItem *from) const
{
    if (!from)
        from = m_window ? m_window->contentItem() : nullptr;
    if (!from)
        return nullptr;
    if (QQuickItem *item = search(from, [&](QQuickItem *i) { return i->objectName() == name; }))
        return item;
    return search(from, [&](QQuickItem *i) { return accessibleName(i) == name; });
}

QObject *WindowFixture::findObject(const QString &name) const
{
    if (QQuickItem *item = find(name))
        return item;
    return m_window ? m_window->findChild<QObject *>(name) : nullptr;
}

QList<QQuickItem *> WindowFixture::findAll(const QString &name, QQuickItem *from) const
{
    QList<QQuickItem *> out;
    if (!from)
        from = m_window ? m_window->contentItem() : nullptr;
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item || !item->isVisible())
            continue;
        if (item->objectName() == name && isShown(item))
            out.append(item);
        queue.append(item->childItems());
    }
    return out;
}

bool WindowFixture::shown(const QString &name, QQuickItem *from) const
{
    QQuickItem *item = find(name, from);
    return item && isShown(item);
}

QString WindowFixture::text(const QString &name, QQuickItem *from) const
{
    QQuickItem *item = find(name, from);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

QQuickItem *WindowFixture::waitFor(const QString &name, int timeoutMs)
{
    if (QTest::qWaitFor([&] { return shown(name); }, timeoutMs))
        return find(name);
    fail(name + QStringLiteral(" did not come on show"));
    return nullptr;
}

bool WindowFixture::waitForStill(int timeoutMs)
{
    if (!m_window)
        return fail(QStringLiteral("no window"));
    // The animations belong to the items' attached objects (or the items).
    const auto still = [this] {
        QList<QQuickItem *> queue{m_window->contentItem()};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            // A block waiting for its turn is transparent but visible.
            if (!item->isVisible())
                continue;
            for (QObject *child : item->children()) {
                QList<QVariantAnimation *> animations = child->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly);
                if (auto *own = qobject_cast<QVariantAnimation *>(child))
                    animations.append(own);
                for (QVariantAnimation *animation : animations) {
                    if (animation->loopCount() < 0)
                        continue;
                    if (animation->state() != QAbstractAnimation::Stopped || animation->currentValue() != animation->endValue())
                        return false;
                }
            }
            queue.append(item->childItems());
        }
        return true;
    };
    return QTest::qWaitFor(still, timeoutMs) || fail(QStringLiteral("the window's animations did not come to rest"));
}

bool WindowFixture::waitForFrame(int timeoutMs)
{
    if (!m_window)
        return fail(QStringLiteral("no window"));
    // frameSwapped may come from the render thread.
    auto frames = std::make_shared<std::atomic<int>>(0);
    const QMetaObject::Connection connection = QObject::connect(
        m_window, &QQuickWindow::frameSwapped, m_window, [frames] { ++*frames; }, Qt::DirectConnection);
    m_window->update();
    const bool drawn = QTest::qWaitFor([&] { return *frames > 0; }, timeoutMs);
    QObject::disconnect(connection);
    return drawn || fail(QStringLiteral("the window drew no frame"));
}

QQuickItem *WindowFixture::reveal(const QString &name)
{
    QQuickItem *item = find(name);
    if (!item)
        fail(QStringLiteral("no item ") + name);
    return item ? reveal(item) : nullptr;
}

QQuickItem *WindowFixture::reveal(QQuickItem *item)
{
    if (!item || !m_window) {
        fail(QStringLiteral("nothing to reveal"));
        return nullptr;
    }
    bool moved = false;
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        auto *content = view->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        // In content coordinates the view shows [contentY, contentY + height).
        const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const auto real = [view](const char *name) { return view->property(name).toReal(); };
        const qreal x = real("contentX");
        const qreal y = real("contentY");
        const qreal toX = scrolledTo(x, box.x(), box.width(), view->width(), real("originX") - real("leftMargin"),
                                     real("originX") + real("contentWidth") + real("rightMargin") - view->width());
        const qreal toY = scrolledTo(y, box.y(), box.height(), view->height(), real("originY") - real("topMargin"),
                                     real("originY") + real("contentHeight") + real("bottomMargin") - view->height());
        if (toX != x)
            view->setProperty("contentX", toX);
        if (toY != y)
            view->setProperty("contentY", toY);
        moved = moved || toX != x || toY != y;
    }
    // Lists make the delegates that come into view when they are polished.
    if (moved && !waitForFrame())
        return nullptr;
    return item;
}

bool WindowFixture::click(const QString &name)
{
    QQuickItem *item = find(name);
    if (!item)
        return fail(QStringLiteral("no item ") + name);
    return click(item);
}

bool WindowFixture::click(QQuickItem *item)
{
    if (!item || !m_window)
        return fail(QStringLiteral("nothing to click"));
    const QString name = item->objectName();
    if (!isShown(item))
        return fail(name + QStringLiteral(" is not on show"));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(0, 0, m_window->width(), m_window->height()).contains(centre))
        return fail(name + QStringLiteral(" lies outside the window"));
    clickAt(centre.toPoint());
    return true;
}

void WindowFixture::clickAt(QPoint point)
{
    QTest::mouseClick(m_window, Qt::LeftButton, {}, point);
}

bool WindowFixture::press(const QString &name)
{
    QQuickItem *item = find(name);
    if (!item)
        return fail(QStringLiteral("no item ") + name);
    return press(item);
}

bool WindowFixture::press(QQuickItem *item)
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!iface || !iface->actionInterface())
        return fail(QStringLiteral("no accessibility actions on ") + (item ? item->objectName() : QString()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

void WindowFixture::type(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80 && c.isPrint())
            QTest::keyClick(m_window, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool WindowFixture::shot(const QString &name)
{
    return !saveScreenshot(m_window, name).isEmpty() || fail(QStringLiteral("no screenshot ") + name);
}
