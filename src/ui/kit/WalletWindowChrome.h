#pragma once

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Placed as the background of the main window's content: gives the window its
// near-black blue background, fills the usable area of its screen once after
// the window first opens (not when it is full screen), and lets the window be
// dragged by its background: a drag that starts where no control takes the
// press, or on a scroll area with nothing to scroll, moves the window. The
// title bar itself belongs to the window manager here.
class WalletWindowChrome : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool filledScreen READ filledScreen NOTIFY filledScreenChanged)
public:
    explicit WalletWindowChrome(QQuickItem *parent = nullptr);
    ~WalletWindowChrome() override;

    bool filledScreen() const { return m_filledScreen; }
    static QColor background();

    // The rectangle a window is given when it fills its screen; empty when it
    // has no screen at all or is full screen.
    static QRect fillRect(const QQuickWindow *window);

    // Whether a drag of the press that grabber took (none: nothing took it)
    // moves the window.
    static bool isBackground(const QQuickItem *grabber);

Q_SIGNALS:
    void filledScreenChanged();
    // A background drag began; the window manager moves the window from here.
    void backgroundDragged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void styleWindow(QQuickWindow *window);
    void watch(QQuickWindow *window);

    QPointer<QQuickWindow> m_watched;
    QPointF m_pressedAt;
    bool m_pressPending = false;
    bool m_filledScreen = false;
};
