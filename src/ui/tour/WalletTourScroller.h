#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "ui/tour/WalletTour.h"

// The page area's scroll to the tour's target: on every step change (and
// when it appears) it waits 0.48 s (no wait with reduce motion) and scrolls
// the flickable so that the step's target is centred, within the content.
// A target that is not inside this flickable scrolls nothing; a newer step
// change cancels the pending scroll.
//     Flickable { id: page ... }
//     WalletTourScroller { tour: tour; flickable: page }
class WalletTourScroller : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(WalletTour *tour READ tour WRITE setTour NOTIFY tourChanged)
    Q_PROPERTY(QQuickItem *flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
public:
    static constexpr int delayMs = 480;

    explicit WalletTourScroller(QObject *parent = nullptr);
    ~WalletTourScroller() override;

    WalletTour *tour() const { return m_tour; }
    void setTour(WalletTour *tour);
    QQuickItem *flickable() const { return m_flickable; }
    void setFlickable(QQuickItem *flickable);

    // The contentY that centres target in flickable, within the content;
    // none when target is not in the flickable's content.
    static std::optional<qreal> centredContentY(QQuickItem *flickable, QQuickItem *target);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void tourChanged();
    void flickableChanged();

private:
    void restart();
    void scroll(const QString &target);

    QPointer<WalletTour> m_tour;
    QPointer<QQuickItem> m_flickable;
    quint64 m_job = 0;
    bool m_complete = false;
};
