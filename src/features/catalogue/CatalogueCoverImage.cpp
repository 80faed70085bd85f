/*
 * Changes of cover, size, scene, visibility or pixel ratio all lead to refresh(), which works out
 * the wanted request, hides an outdated picture and starts or cancels the job. load() stores the
 * answer together with the URL it came from, and paint() draws it only while that URL is still the
 * wanted one. Replacing m_url is therefore enough to hide the old picture at once.
 */
#include "features/catalogue/CatalogueCoverImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

CatalogueCoverImage::CatalogueCoverImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The corners outside the rounded clip stay transparent, so the item cannot claim to fill its
    // box.
    setOpaquePainting(false);
}

void CatalogueCoverImage::setCover(const QString &cover)
{
    if (m_cover == cover)
        return;
    m_cover = cover;
    Q_EMIT coverChanged();
    refresh();
}

void CatalogueCoverImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    // The radius affects only the clipping, so a repaint is enough and no load is needed.
    update();
}

bool CatalogueCoverImage::hasImage() const
{
    return m_loaded && m_loadedURL == m_url;
}

void CatalogueCoverImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    refresh();
}

void CatalogueCoverImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        refresh();
}

void CatalogueCoverImage::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged || change == ItemDevicePixelRatioHasChanged)
        refresh();
}

bool CatalogueCoverImage::onScreen() const
{
    return window() && isVisible() && width() > 0 && height() > 0;
}

void CatalogueCoverImage::refresh()
{
    // During creation the properties arrive one by one; componentComplete() calls this again once
    // they are all set.
    if (!isComponentComplete())
        return;
    // Read before m_url changes, so that the comparison below notices a picture that has just
    // become outdated.
    const bool showed = hasImage();
    const std::optional<QUrl> url = CatalogueImageURL::coverURL(m_cover);
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The box is in device pixels: 200 x 100 at a ratio of 1.5 passes 300 and 150.
    const CatalogueImageTarget target = CatalogueImageTarget::make(width() * scale, height() * scale);
    const QString request = (url ? url->toString(QUrl::FullyEncoded) : QString()) + QLatin1Char('|') + target.text();
    m_url = url;
    if (request != m_request) {
        m_request = request;
        // Lets the new request pass the m_running check below, even while the previous load is
        // still going.
        m_running = false;
        Q_EMIT requestChanged();
    }
    if (showed != hasImage()) {
        update();
        Q_EMIT hasImageChanged();
    }

    if (!onScreen()) {
        // Off screen nothing loads; coming back tries again.
        m_job.cancel();
        // Without this reset the unchanged request would be taken as already handled when the item
        // returns.
        m_running = false;
        return;
    }
    // The flag stays set after a load ends, so a finished or failed request is not repeated until
    // it changes or the item leaves the screen.
    if (m_running)
        return;
    m_running = true;
    m_job.start([this, url, target](CancelToken token) { return load(url, target, token); }, this);
}

QCoro::Task<void> CatalogueCoverImage::load(std::optional<QUrl> url, CatalogueImageTarget target, CancelToken token)
{
    CatalogueImagePipeline::Result result;
    // Without an address the empty result takes the same path and clears the stored picture.
    if (url) {
        result = co_await CatalogueImagePipeline::shared().image(*url, target, token);
        // Replaced, off screen or gone: the answer is not ours to show.
        if (token.isCancelled())
            co_return;
    }
    const bool showed = hasImage();
    m_loaded = std::move(result);
    m_loadedURL = m_loaded ? url : std::nullopt;
    update();
    if (showed != hasImage())
        Q_EMIT hasImageChanged();
}

void CatalogueCoverImage::paint(QPainter *painter)
{
    if (!hasImage())
        return;
    const QImage &image = m_loaded->image;
    const QRectF box(0, 0, width(), height());
    // Scaled to fill, centred: the part of the image with the box's shape.
    const qreal scale = std::max(box.width() / image.width(), box.height() / image.height());
    // The part of the image to draw, in image pixels. A 400 x 400 image in a 200 x 100 box has
    // scale max(0.5, 0.25) = 0.5, so 400 x 200 is shown, starting at (0, 100).
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    painter->setClipPath(clip);
    painter->drawImage(box, image, source);
}
