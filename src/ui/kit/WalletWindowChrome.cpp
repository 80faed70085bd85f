#include "ui/kit/WalletWindowChrome.h"

#include "ui/kit/Palette.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>

#include <memory>

WalletWindowChrome::WalletWindowChrome(QQuickItem *parent)
    : QQuickItem(parent)
{
}

WalletWindowChrome::~WalletWindowChrome()
{
    watch(nullptr);
}

QColor WalletWindowChrome::background()
{
    return Palette::window();
}

QRect WalletWindowChrome::fillRect(const QQuickWindow *window)
{
    if (!window || window->visibility() == QWindow::FullScreen)
        return {};
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->availableGeometry();
}

bool WalletWindowChrome::isBackground(const QQuickItem *grabber)
{
    if (!grabber)
        return true;
    // A scroll area takes every press inside it, text and empty space
    // alike; while it has nothing to scroll, dragging it moves nothing.
    if (!grabber->inherits("QQuickFlickable"))
        return false;
    if (!grabber->property("interactive").toBool())
        return true;
    return grabber->property("contentHeight").toReal() <= grabber->height()
        && grabber->property("contentWidth").toReal() <= grabber->width();
}

void WalletWindowChrome::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange)
        return;
    watch(data.window);
    if (data.window)
        styleWindow(data.window);
}

void WalletWindowChrome::watch(QQuickWindow *window)
{
    if (m_watched == window)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = window;
    m_pressPending = false;
    if (window)
        window->installEventFilter(this);
}

void WalletWindowChrome::styleWindow(QQuickWindow *window)
{
    window->setColor(background());
    if (m_filledScreen)
        return;
    m_filledScreen = true;
    Q_EMIT filledScreenChanged();
    // After the window has been laid out and drawn once at its default size:
    // the first frame (the launch screen) is not held up by a larger one.
    // frameSwapped comes from the render thread.
    QPointer<QQuickWindow> target(window);
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(
        window, &QQuickWindow::frameSwapped, window,
        [target, once] {
            QObject::disconnect(*once);
            QTimer::singleShot(0, target, [target] {
                if (!target)
                    return;
                const QRect area = fillRect(target);
                if (area.isEmpty())
                    return;
                // The frame (drawn by the window manager) goes inside the area too.
                const QMargins frame = target->frameMargins();
                target->setGeometry(area.marginsRemoved(frame));
            });
        },
        Qt::QueuedConnection);
}

bool WalletWindowChrome::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watched)
        return false;
    // The press goes where it goes; which item took it is known once the
    // pointer moves far enough to be a drag.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        m_pressPending = press->button() == Qt::LeftButton && press->buttons() == Qt::LeftButton;
        m_pressedAt = press->scenePosition();
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_pressPending = false;
        return false;
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!m_pressPending || !(move->buttons() & Qt::LeftButton))
            return false;
        if ((move->scenePosition() - m_pressedAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return false;
        m_pressPending = false;
        QQuickItem *grabber = m_watched->mouseGrabberItem();
        if (!isBackground(grabber))
            return false;
        Q_EMIT backgroundDragged();
        if (!m_watched->startSystemMove())
            return false;
        // The window manager has the pointer now; whoever had the press
        // gets no more of it.
        if (grabber)
            grabber->ungrabMouse();
        return true;
    }
    default:
        return false;
    }
}
