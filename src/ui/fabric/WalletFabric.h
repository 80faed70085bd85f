#pragma once

#include "ui/fabric/FabricFrame.h"
#include "ui/fabric/FabricFrameGate.h"
#include "ui/fabric/WalletFabricPointer.h"

#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class FabricGpuLayer;
class FabricCpuLayer;

// The animated glyph background of the main window and the launch screen.
// It takes no input; put it behind the content and hide it from
// accessibility:
//     WalletFabric {
//         anchors.fill: parent
//         tracking: pointerTracker      // or: pointer: hover.point.position
//         dense: false
//         allowsMotion: !WalletStore.isStarting
//         Accessible.ignored: true
//     }
// It draws on the GPU (fabric.frag) when the scene graph supports shaders and
// with QPainter at no more than 24 frames a second otherwise; the choice is
// made once per process. Reduce motion, allowsMotion false or an inactive
// application pause it on the still field without pointer effect.
class WalletFabric : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WalletFabricPointer *tracking READ tracking WRITE setTracking NOTIFY trackingChanged)
    Q_PROPERTY(bool dense READ dense WRITE setDense NOTIFY denseChanged)
    Q_PROPERTY(QPointF pointer READ pointer WRITE setPointer NOTIFY pointerChanged)
    Q_PROPERTY(bool allowsMotion READ allowsMotion WRITE setAllowsMotion NOTIFY allowsMotionChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    Q_PROPERTY(bool gpu READ gpu NOTIFY gpuChanged)
    Q_PROPERTY(int frameRate READ frameRate NOTIFY frameRateChanged)
public:
    explicit WalletFabric(QQuickItem *parent = nullptr);
    ~WalletFabric() override;

    WalletFabricPointer *tracking() const { return m_tracking; }
    void setTracking(WalletFabricPointer *tracking);
    bool dense() const { return m_dense; }
    void setDense(bool dense);
    QPointF pointer() const { return m_pointer; }
    void setPointer(QPointF pointer);
    bool allowsMotion() const { return m_allowsMotion; }
    void setAllowsMotion(bool allows);

    bool paused() const;
    // True once a window is known and the GPU path was chosen.
    bool gpu() const { return m_gpu != nullptr; }
    // Display callbacks per second: the screen's rate, capped at 60 (GPU);
    // 24 for the CPU painter.
    int frameRate() const { return m_frameRate; }
    // Frames actually handed to the drawing side since creation.
    int framesDrawn() const;
    const FabricFrameGate &gate() const { return m_gate; }

    static constexpr int cpuFrameRate = 24;

Q_SIGNALS:
    void trackingChanged();
    void denseChanged();
    void pointerChanged();
    void allowsMotionChanged();
    void pausedChanged();
    void gpuChanged();
    void frameRateChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void chooseLayer();
    void refreshRate();
    void inputsChanged();
    void tick();
    FabricFrame frameFor(double time, bool paused) const;
    QPointF currentPointer() const;
    double now() const;

    QPointer<WalletFabricPointer> m_tracking;
    bool m_dense = false;
    QPointF m_pointer{-10000.0, -10000.0};
    bool m_allowsMotion = true;
    bool m_lastPaused = true;

    FabricGpuLayer *m_gpu = nullptr;
    FabricCpuLayer *m_cpu = nullptr;
    FabricFrameGate m_gate;
    QTimer m_timer;
    int m_frameRate = 60;
    QMetaObject::Connection m_screenConnection;
    QMetaObject::Connection m_rateConnection;
};
