#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "ui/tour/WalletTour.h"

// The rules of the tour overlay, as the root item of TourOverlay.qml: where
// the hole and the card go, when a step has settled, the card's texts and
// the next, back and skip actions. It measures its own bounds (the whole
// window area) and looks the step's target up in WalletTourAnchors.
//
// On every step change the hole disappears and the next button is disabled;
// 0.65 s later (0.08 s with reduce motion) the step settles: the target is
// looked up, and if enough of it is on screen the hole, the ring, the card
// beside it and the focused next button appear.
class TourOverlayFrame : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WalletTour *tour READ tour WRITE setTour NOTIFY tourChanged)
    Q_PROPERTY(double cardHeight READ cardHeight WRITE setCardHeight NOTIFY cardHeightChanged)

    Q_PROPERTY(bool running READ running NOTIFY stepChanged)
    Q_PROPERTY(bool settled READ settled NOTIFY settledChanged)
    Q_PROPERTY(bool hasHole READ hasHole NOTIFY layoutChanged)
    Q_PROPERTY(QRectF hole READ hole NOTIFY layoutChanged)
    Q_PROPERTY(QString holePath READ holePath NOTIFY layoutChanged)
    Q_PROPERTY(double cardX READ cardX NOTIFY layoutChanged)
    Q_PROPERTY(double cardY READ cardY NOTIFY layoutChanged)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY layoutChanged)
    // True for the 0.18 s after a step change (never with reduce motion):
    // changes that come with a step change animate, the later hole does not.
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)

    Q_PROPERTY(int stepNumber READ stepNumber NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString counter READ counter NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY textsChanged)
    Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY textsChanged)
    Q_PROPERTY(bool backVisible READ backVisible NOTIFY stepChanged)
    Q_PROPERTY(bool nextEnabled READ hasHole NOTIFY layoutChanged)
public:
    static constexpr int settleMs = 650;
    static constexpr int settleReducedMs = 80;
    static constexpr int transitionMs = 180;

    explicit TourOverlayFrame(QQuickItem *parent = nullptr);
    ~TourOverlayFrame() override;

    WalletTour *tour() const { return m_tour; }
    void setTour(WalletTour *tour);
    double cardHeight() const { return m_cardHeight; }
    void setCardHeight(double height);

    bool running() const;
    bool settled() const;
    bool hasHole() const { return m_hole.has_value(); }
    QRectF hole() const { return m_hole.value_or(QRectF()); }
    QString holePath() const;
    double cardX() const { return m_cardCentre.x() - cardWidth() / 2; }
    double cardY() const { return m_cardCentre.y() - m_cardHeight / 2; }
    double cardWidth() const;
    bool animating() const { return m_animating; }

    int stepNumber() const;
    int stepCount() const;
    QString counter() const;
    QString title() const;
    QString detail() const;
    QString nextTitle() const;
    bool backVisible() const { return stepNumber() > 1; }

    // Next (closes on the last step), back, and skip (also Esc).
    Q_INVOKABLE void next();
    Q_INVOKABLE void back();
    Q_INVOKABLE void skip();

    // Looks the target up again (the page scrolled or laid out anew).
    void relayout();

Q_SIGNALS:
    void tourChanged();
    void cardHeightChanged();
    void stepChanged();
    void settledChanged();
    void layoutChanged();
    void animatingChanged();
    void textsChanged();
    // The step settled: the next button takes the keyboard focus.
    void focusNext();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void componentComplete() override;

private:
    void indexChanged();
    void settle(int index);
    void cancelJobs();

    QPointer<WalletTour> m_tour;
    double m_cardHeight = 320;
    int m_settledIndex = -1;
    quint64 m_settleJob = 0;
    quint64 m_transitionJob = 0;
    bool m_animating = false;
    std::optional<QRectF> m_hole;
    QPointF m_cardCentre;
    QMetaObject::Connection m_frameConnection;
};
