#include "ui/kit/WalletWindowChrome.h"

#include "ui/kit/Palette.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

WalletWindowChrome::WalletWindowChrome(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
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

void WalletWindowChrome::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange && data.window)
        styleWindow(data.window);
}

void WalletWindowChrome::styleWindow(QQuickWindow *window)
{
    window->setColor(background());
    if (m_filledScreen)
        return;
    m_filledScreen = true;
    Q_EMIT filledScreenChanged();
    // After the window has been laid out at its default size.
    QPointer<QQuickWindow> target(window);
    QTimer::singleShot(0, window, [target] {
        if (!target)
            return;
        const QRect area = fillRect(target);
        if (area.isEmpty())
            return;
        // The frame (drawn by the window manager) goes inside the area too.
        const QMargins frame = target->frameMargins();
        target->setGeometry(area.marginsRemoved(frame));
    });
}

void WalletWindowChrome::mousePressEvent(QMouseEvent *event)
{
    if (window() && window()->startSystemMove()) {
        event->accept();
        return;
    }
    event->ignore();
}
