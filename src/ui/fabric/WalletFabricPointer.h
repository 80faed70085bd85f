#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

// One pointer position shared between the thread that writes it (the GUI
// thread's hover handler) and the threads that draw from it (the scene
// graph's render thread, the CPU painter). Both coordinates travel in one
// 64-bit atomic, so a reader never sees x of one move and y of another.
class FabricPointerCell
{
public:
    FabricPointerCell();
    void store(QPointF p);
    QPointF load() const;

private:
    std::atomic<quint64> m_packed;
};

// The tracker the root view keeps for its whole life. Writing location never
// redraws a view (there is deliberately no change signal): the background
// reads it at drawing time.
//     WalletFabricPointer { id: tracker }
//     HoverHandler { onPointChanged: tracker.location = point.position }
class WalletFabricPointer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF location READ location WRITE setLocation)
public:
    explicit WalletFabricPointer(QObject *parent = nullptr);

    QPointF location() const { return m_cell->load(); }
    void setLocation(QPointF p) { m_cell->store(p); }
    // Back to "no pointer" (-10000, -10000).
    Q_INVOKABLE void park();

    std::shared_ptr<const FabricPointerCell> cell() const { return m_cell; }

private:
    std::shared_ptr<FabricPointerCell> m_cell;
};
