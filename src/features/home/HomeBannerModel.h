#pragma once

#include "model/Section.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

class WalletStore;

// Banner video paths on the service host: "/media/banners/<name>.mp4" with a
// name of 1 to 64 lower-case ASCII letters, digits or hyphens, appended to
// the service base. Anything else has no address (the slide shows its
// drawing instead).
namespace WalletBannerMedia {
std::optional<QUrl> url(const QString &path);
// The same with a given base (tests).
std::optional<QUrl> url(const QString &path, const QString &base);
} // namespace WalletBannerMedia

// The home banner carousel: four fixed slides, one shown at a time. It
// advances every 4.5 s while the application is active, reduce motion is off
// and the card is visible; the next button and a horizontal swipe step
// through it by hand.
class HomeBannerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(int count READ count CONSTANT)
    // The slide on show, in the interface language.
    Q_PROPERTY(QString tag READ tag NOTIFY slideChanged)
    Q_PROPERTY(QString title READ title NOTIFY slideChanged)
    Q_PROPERTY(QString text READ text NOTIFY slideChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY slideChanged)
    // "section", "link" or "" (no action control).
    Q_PROPERTY(QString actionKind READ actionKind NOTIFY slideChanged)
    // WalletBannerArt.Style as an integer: deck 0, ribbons 1, mosaic 2, stage 3.
    Q_PROPERTY(int art READ art NOTIFY slideChanged)
    // The video's address, or an empty URL (draw the art).
    Q_PROPERTY(QUrl videoUrl READ videoUrl NOTIFY slideChanged)
    // Whether the card lies on screen (at least 1 %), set by the view.
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY activityChanged)
    // Whether the application is active; follows the application unless set.
    Q_PROPERTY(bool sceneActive READ sceneActive WRITE setSceneActive NOTIFY activityChanged)
    // The picture may move: active scene, no reduce motion, visible card.
    Q_PROPERTY(bool pictureActive READ pictureActive NOTIFY activityChanged)
public:
    enum class Art { deck, ribbons, mosaic, stage };
    Q_ENUM(Art)

    struct Slide
    {
        QString tag;
        QString title;
        QString text;
        QString action;
        Art art;
        std::optional<Section> section;
        QString destination; // a web address, when there is no section
        QString video;       // a banner video path, or empty
    };
    static const QList<Slide> &slides();

    static constexpr qint64 kAdvanceMs = 4500;
    static constexpr qreal kSwipeMinimum = 55;
    static constexpr qreal kPictureMinimumWidth = 760;

    explicit HomeBannerModel(QObject *parent = nullptr);
    ~HomeBannerModel() override;
    // The store a section slide switches; the one QML sees when unset.
    void setStore(WalletStore *store);
    // Opens a link slide's address (the default browser unless replaced).
    void setLinkOpener(std::function<void(const QUrl &)> opener) { m_openLink = std::move(opener); }

    int index() const { return m_index; }
    int count() const { return int(slides().size()); }
    const Slide &slide() const { return slides().at(m_index); }
    QString tag() const;
    QString title() const;
    QString text() const;
    QString actionText() const;
    QString actionKind() const;
    int art() const { return int(slide().art); }
    QUrl videoUrl() const;
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    bool sceneActive() const { return m_sceneActive; }
    void setSceneActive(bool active);
    bool pictureActive() const;

    // Shows the slide step places away, wrapping both ways.
    Q_INVOKABLE void move(int step);
    // A finished drag over the card: one step when it went far enough and
    // mostly sideways; towards the reading direction's start it goes back.
    // Returns the step taken (0 for none).
    Q_INVOKABLE int swipe(qreal dx, qreal dy, bool rightToLeft);
    static int swipeStep(qreal dx, qreal dy, bool rightToLeft);
    // The slide's action: a page switch, or the address in the browser.
    Q_INVOKABLE void activate();
    // The picture beside the text needs a card at least 760 wide.
    Q_INVOKABLE static bool showsPicture(qreal cardWidth) { return cardWidth >= kPictureMinimumWidth; }
    // A destination the action may open: an http(s) address with a host.
    static std::optional<QUrl> destinationUrl(const QString &destination);

Q_SIGNALS:
    void indexChanged();
    void slideChanged();
    void activityChanged();

private:
    void schedule();
    void tick();

    int m_index = 0;
    bool m_visible = true;
    bool m_sceneActive = true;
    bool m_sceneOverridden = false;
    quint64 m_timer = 0;
    QPointer<WalletStore> m_store;
    std::function<void(const QUrl &)> m_openLink;
};

// WalletBannerArt's rule for moving: only while its slide is active, it lies
// (at least 5 %) on screen and reduce motion is off. Then its pose sways from
// 0 (rest) to 1 (moved) and back, 5.8 s each way, easing in and out; else it
// is 0. The pose is sampled on the background's frames (FramePulse), or
// every 40 ms while the background takes none, so the swaying adds no
// frames of the window's own.
class BannerArtMotion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY changed)
    Q_PROPERTY(bool animating READ animating NOTIFY changed)
    Q_PROPERTY(qreal pose READ pose NOTIFY poseChanged)
public:
    explicit BannerArtMotion(QObject *parent = nullptr);
    static constexpr int kHalfCycleMs = 5800;
    static constexpr int kFallbackMs = 40;

    bool active() const { return m_active; }
    void setActive(bool on);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    bool animating() const;
    qreal pose() const { return m_pose; }
    // The pose ms after the swaying began.
    static qreal poseAt(qint64 ms);

Q_SIGNALS:
    void changed();
    void poseChanged();

private:
    void follow();
    void sample();

    bool m_active = false;
    bool m_visible = true;
    bool m_running = false;
    qint64 m_startMs = 0;
    qreal m_pose = 0;
    QTimer m_fallback;
};
