#pragma once

#include "features/catalogue/CatalogueImagePipeline.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The picture of a catalogue cover: loads the item's cover through the
// shared pipeline for its own pixel box and draws it scaled to fill, centred,
// clipped to rounded corners. Without an acceptable cover path nothing is
// asked and nothing drawn (the placeholder under it shows).
//
// The load restarts whenever the address or the pixel box changes, and
// while the item is on screen only. When only the box changes the old
// picture stays until the new one arrives; when the address changes it goes
// at once. An answer that arrives after its load was replaced or the item
// left the screen is dropped.
class CatalogueCoverImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // The item's cover path as the service sent it (empty: none).
    Q_PROPERTY(QString cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // A picture is drawn.
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)
    // "<url>|<W>x<H>" of the current load ("|<W>x<H>" without an address).
    Q_PROPERTY(QString request READ request NOTIFY requestChanged)

public:
    explicit CatalogueCoverImage(QQuickItem *parent = nullptr);

    QString cover() const { return m_cover; }
    void setCover(const QString &cover);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool hasImage() const;
    QString request() const { return m_request; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void coverChanged();
    void radiusChanged();
    void hasImageChanged();
    void requestChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void componentComplete() override;

private:
    void refresh();
    bool onScreen() const;
    QCoro::Task<void> load(std::optional<QUrl> url, CatalogueImageTarget target, CancelToken token);

    QString m_cover;
    qreal m_radius = 16;
    std::optional<QUrl> m_url;
    QString m_request;
    bool m_running = false; // the load of m_request runs or has ended
    CancellableJob m_job;
    CatalogueImagePipeline::Result m_loaded;
    std::optional<QUrl> m_loadedURL;
};
