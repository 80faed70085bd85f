#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Placed as the background of the main window's content: gives the window its
// near-black blue background, fills the usable area of its screen once after
// the window first opens (not when it is full screen), and lets the window be
// dragged by any background area that nothing else takes. The title bar
// itself belongs to the window manager here.
class WalletWindowChrome : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool filledScreen READ filledScreen NOTIFY filledScreenChanged)
public:
    explicit WalletWindowChrome(QQuickItem *parent = nullptr);

    bool filledScreen() const { return m_filledScreen; }
    static QColor background();

    // The rectangle a window is given when it fills its screen; empty when it
    // has no screen at all or is full screen.
    static QRect fillRect(const QQuickWindow *window);

Q_SIGNALS:
    void filledScreenChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void styleWindow(QQuickWindow *window);
    bool m_filledScreen = false;
};
