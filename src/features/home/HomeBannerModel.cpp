/*
 * Steps through a fixed table of slides and, separately, computes the sway of the drawn art. The
 * timer, the next button and swipes all change the slide through move(), whose signals make the
 * view read the current slide's texts again in the language of that moment. The timer re-arms
 * itself for the model's whole life and merely skips its step while the banner may not move.
 * BannerArtMotion funnels its inputs through changed() into follow(), which starts or stops the
 * sampling; the pose depends on elapsed time alone, not on the number of samples.
 */
#include "features/home/HomeBannerModel.h"

#include "buildsettings.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Clock.h"
#include "platform/FramePulse.h"
#include "platform/Motion.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cmath>

namespace WalletBannerMedia {

std::optional<QUrl> url(const QString &path, const QString &base)
{
    // Anchored at both ends, so the name cannot hold a slash, dot or capital:
    // "/media/banners/spring-1.mp4" passes, "/media/banners/Spring.mp4" does not.
    static const QRegularExpression rule(QStringLiteral("^/media/banners/[a-z0-9-]{1,64}\\.mp4$"));
    if (!rule.match(path).hasMatch())
        return std::nullopt;
    const QUrl joined(base + path, QUrl::StrictMode);
    // With an empty base the joined text is still a valid relative URL, so the host has to be
    // tested as well.
    if (!joined.isValid() || joined.host().isEmpty())
        return std::nullopt;
    return joined;
}

std::optional<QUrl> url(const QString &path)
{
    return url(path, WalletService::base());
}

} // namespace WalletBannerMedia

// Must never be empty: slide() reads an entry unconditionally and move() divides by the size. A
// slide has either a section or a destination.
const QList<HomeBannerModel::Slide> &HomeBannerModel::slides()
{
    // Texts are keys, looked up where they are shown.
    static const QList<Slide> all{
        {Lraw("WALLET"), Lraw("Ваши игры. Один Dodazu."), Lraw("Steam, PlayStation, подарочные карты и приложения — выбирайте в каталоге."),
         Lraw("Открыть каталог"), Art::deck, Section::catalogue, QString(), QString()},
        {Lraw("STEAM"), Lraw("Меньше комиссии. Больше игры."), Lraw("Сравните Стандарт, Lite и Ultra. Все условия видны до оплаты."),
         Lraw("Посмотреть тарифы"), Art::ribbons, Section::plans, QString(), QString()},
        {Lraw("VELMORRANT"), Lraw("Ваша творческая экосистема."), Lraw("Знакомьтесь с основным приложением VELMORRANT."), Lraw("О приложении"),
         Art::mosaic, std::nullopt, QStringLiteral(WALLET_WEB_SITE), QString()},
        {Lraw("ПАРТНЁРАМ"), Lraw("Здесь могла быть ваша реклама."), Lraw("Расскажите о своём проекте аудитории Dodazu. Обсудим размещение."),
         Lraw("Связаться с нами"), Art::stage, std::nullopt, QStringLiteral(WALLET_SUPPORT_CHAT_URL), QString()},
    };
    return all;
}

HomeBannerModel::HomeBannerModel(QObject *parent)
    : QObject(parent)
{
    // Without a GUI application the cast gives null and the scene keeps its initial state, active.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_sceneActive = app->applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (m_sceneOverridden)
                return;
            m_sceneActive = state == Qt::ApplicationActive;
            Q_EMIT activityChanged();
        });
    }
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &HomeBannerModel::slideChanged);
    connect(&Motion::instance(), &Motion::reduceMotionChanged, this, &HomeBannerModel::activityChanged);
    schedule();
}

void HomeBannerModel::setStore(WalletStore *store)
{
    m_store = store;
}

HomeBannerModel::~HomeBannerModel()
{
    // The waiting callback captures this object, so it is withdrawn here; 0 means that none is
    // waiting.
    if (m_timer)
        Clock::instance().cancel(m_timer);
}

QString HomeBannerModel::tag() const
{
    return lookupText(slide().tag, {});
}

QString HomeBannerModel::title() const
{
    return lookupText(slide().title, {});
}

QString HomeBannerModel::text() const
{
    return lookupText(slide().text, {});
}

QString HomeBannerModel::actionText() const
{
    return lookupText(slide().action, {});
}

std::optional<QUrl> HomeBannerModel::destinationUrl(const QString &destination)
{
    const QUrl url(destination, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    return url;
}

QString HomeBannerModel::actionKind() const
{
    // The section is tested before the destination, in the same order as in activate(); the two
    // must agree, or the control would announce one action and perform another.
    if (slide().section)
        return QStringLiteral("section");
    if (destinationUrl(slide().destination))
        return QStringLiteral("link");
    return {};
}

QUrl HomeBannerModel::videoUrl() const
{
    if (slide().video.isEmpty())
        return {};
    return WalletBannerMedia::url(slide().video).value_or(QUrl());
}

void HomeBannerModel::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Q_EMIT activityChanged();
}

void HomeBannerModel::setSceneActive(bool active)
{
    // Set before the equality test: even a call that changes nothing ends the following of the
    // application's state.
    m_sceneOverridden = true;
    if (m_sceneActive == active)
        return;
    m_sceneActive = active;
    Q_EMIT activityChanged();
}

bool HomeBannerModel::pictureActive() const
{
    return m_sceneActive && !Motion::instance().reduceMotion() && m_visible;
}

void HomeBannerModel::move(int step)
{
    const int n = count();
    // The remainder keeps the sign in C++, hence the second addition. With 4 slides, -1 from index
    // 0 gives (-1 + 4) % 4 = 3, and +1 from index 3 gives 0.
    m_index = ((m_index + step) % n + n) % n;
    Q_EMIT indexChanged();
    Q_EMIT slideChanged();
}

int HomeBannerModel::swipeStep(qreal dx, qreal dy, bool rightToLeft)
{
    // A drag of (-60, 20) is about 63 long and mostly sideways, so it steps by 1, or by -1 right
    // to left. A drag of (40, 40) is long enough at about 57, but an exact diagonal counts as no
    // swipe.
    if (std::hypot(dx, dy) < kSwipeMinimum || std::abs(dx) <= std::abs(dy))
        return 0;
    const int step = dx < 0 ? 1 : -1;
    return rightToLeft ? -step : step;
}

int HomeBannerModel::swipe(qreal dx, qreal dy, bool rightToLeft)
{
    const int step = swipeStep(dx, dy, rightToLeft);
    if (step)
        move(step);
    return step;
}

void HomeBannerModel::activate()
{
    const Slide &current = slide();
    if (current.section) {
        // If the store set by setStore() has been destroyed, the weak pointer is null and the
        // current store is used.
        if (WalletStore *store = m_store ? m_store.data() : WalletStore::current())
            store->setSection(*current.section);
        return;
    }
    if (const auto url = destinationUrl(current.destination)) {
        if (m_openLink)
            m_openLink(*url);
        else
            QDesktopServices::openUrl(*url);
    }
}

void HomeBannerModel::schedule()
{
    m_timer = Clock::instance().schedule(kAdvanceMs, this, [this] { tick(); });
}

void HomeBannerModel::tick()
{
    // The fired timer's id is dropped and a new wait begins before the slide changes. Steps by
    // hand leave this wait alone, so an automatic step can follow one in less than the full
    // interval.
    m_timer = 0;
    schedule();
    // Ticks are filtered, never stopped.
    if (m_sceneActive && !Motion::instance().reduceMotion() && m_visible)
        move(1);
}

BannerArtMotion::BannerArtMotion(QObject *parent)
    : QObject(parent)
{
    // Relayed through changed(), so the one connection to follow() covers all three conditions of
    // animating().
    connect(&Motion::instance(), &Motion::reduceMotionChanged, this, &BannerArtMotion::changed);
    connect(this, &BannerArtMotion::changed, this, &BannerArtMotion::follow);
    // Runs out only when the background has taken no frame for that long.
    m_fallback.setSingleShot(true);
    m_fallback.setInterval(kFallbackMs);
    connect(&m_fallback, &QTimer::timeout, this, &BannerArtMotion::sample);
}

void BannerArtMotion::setActive(bool on)
{
    if (m_active == on)
        return;
    m_active = on;
    Q_EMIT changed();
}

void BannerArtMotion::setVisible(bool on)
{
    if (m_visible == on)
        return;
    m_visible = on;
    Q_EMIT changed();
}

bool BannerArtMotion::animating() const
{
    return m_active && m_visible && !Motion::instance().reduceMotion();
}

qreal BannerArtMotion::poseAt(qint64 ms)
{
    const auto easeInOut = [](qreal t) { return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2; };
    // Brings any time, negative ones included, into one full cycle of 11600 ms. 1450 ms is a
    // quarter of the way out and gives 2 * 0.25 * 0.25 = 0.125; 5800 gives 1, 8700 gives 0.5 on
    // the way back, and 11600 is 0 again.
    const qint64 phase = ((ms % (2 * kHalfCycleMs)) + 2 * kHalfCycleMs) % (2 * kHalfCycleMs);
    if (phase < kHalfCycleMs)
        return easeInOut(qreal(phase) / kHalfCycleMs);
    return 1 - easeInOut(qreal(phase - kHalfCycleMs) / kHalfCycleMs);
}

void BannerArtMotion::follow()
{
    const bool run = animating();
    // changed() also arrives when the outcome stays the same, such as a visibility change while
    // inactive; returning here keeps a running sway from starting over.
    if (run == m_running)
        return;
    m_running = run;
    if (run) {
        // Each run counts from its own start, so the sway begins at rest.
        m_startMs = Clock::instance().monotonicMs();
        connect(&FramePulse::instance(), &FramePulse::frame, this, &BannerArtMotion::sample, Qt::UniqueConnection);
        m_fallback.start();
        return;
    }
    disconnect(&FramePulse::instance(), &FramePulse::frame, this, &BannerArtMotion::sample);
    m_fallback.stop();
    // Stopping snaps the pose to rest at once, with no easing back.
    if (m_pose != 0) {
        m_pose = 0;
        Q_EMIT poseChanged();
    }
}

void BannerArtMotion::sample()
{
    // Restarting the single-shot timer puts the fallback off by another 40 ms at each frame. When
    // no frames come, its own timeout lands here and re-arms it, which makes it periodic.
    m_fallback.start();
    const qreal pose = poseAt(Clock::instance().monotonicMs() - m_startMs);
    if (pose == m_pose)
        return;
    m_pose = pose;
    Q_EMIT poseChanged();
}
