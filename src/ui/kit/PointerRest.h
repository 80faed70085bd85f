#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Whether the pointer has rested on a control long enough for its tooltip:
// `due` turns true once `resting` has held for `interval` ms and false the
// moment it ends. Tooltips that a page can take away show on `due` with no
// delay of their own: when a page goes, its bindings go at once and its
// objects a little later, and a tooltip's own delay still running then
// would open it with no window left; `due` changing then reaches no
// binding and opens nothing.
//     PointerRest { id: rest; resting: card.hovered && card.Window.window !== null }
//     KitToolTip { delay: 0; visible: rest.resting && rest.due }
class PointerRest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool resting READ resting WRITE setResting NOTIFY restingChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool due READ due NOTIFY dueChanged)
public:
    explicit PointerRest(QObject *parent = nullptr);

    bool resting() const { return m_resting; }
    void setResting(bool resting);
    int interval() const { return m_timer.interval(); }
    void setInterval(int ms);
    bool due() const { return m_due; }

Q_SIGNALS:
    void restingChanged();
    void intervalChanged();
    void dueChanged();

private:
    void setDue(bool due);

    QTimer m_timer;
    bool m_resting = false;
    bool m_due = false;
};
