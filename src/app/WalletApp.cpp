#include "app/WalletApp.h"

#include "app/WalletAppDelegate.h"
#include "app/WalletAppLog.h"
#include "app/WalletMenuCommands.h"
#include "app/WalletQuitWatch.h"
#include "localization/WalletLocalization.h"
#include "platform/QuickFileChooser.h"
#include "store/WalletFailure.h"
#include "features/money/SubmissionsInDoubt.h"
#include "store/WalletStore.h"
#include "features/home/ReleaseMarks.h"
#include "features/security/WalletAuthentication.h"
#include "update/bundle/UpdateBundle.h"
#include "update/offer/WalletUpdater.h"
#include "update/trial/UpdateRelaunch.h"
#include "update/views/PatchNotes.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSessionManager>
#include <QTimer>
#include <QUrl>

#include <array>
#include <atomic>

using namespace Qt::StringLiterals;

QStringList WalletApp::restartCommand(QStringList saved, const std::optional<QString> &bundle)
{
    if (!saved.isEmpty() && bundle)
        saved.first() = *bundle + u'/' + QLatin1StringView(UpdateBundle::executable);
    return saved;
}

WalletApp::WalletApp()
    : m_delegate(std::make_unique<WalletAppDelegate>())
{
}

WalletApp::~WalletApp()
{
    // The window goes first, then what it showed; its file dialogs before it.
    FileChooser::install(nullptr);
    m_fileChooser.reset();
    m_engine.reset();
    m_commands.reset();
}

bool WalletApp::finishLaunching(const QStringList &arguments)
{
    if (!m_delegate->willFinishLaunching(arguments))
        return false;
    m_delegate->didFinishLaunching();
    return true;
}

int WalletApp::exitCode() const
{
    return m_delegate->exitCode();
}

int WalletApp::instanceLock() const
{
    return m_delegate->instance().descriptor();
}

bool WalletApp::load()
{
    // The header and the overview follow the shipped release notes.
    ReleaseMarks::setSource([] {
        QList<ReleaseMarks::Release> out;
        for (const PatchRelease &release : PatchNotes::releases())
            out.append({release.version, release.title});
        return out;
    });
    m_store = std::make_unique<WalletStore>();
    m_store->setAuthentication(std::make_unique<WalletAuthentication>(m_store.get(), browserOpener(m_browserLog)));
    // Orders and returns in doubt settle themselves; the store owns it.
    new SubmissionsInDoubt(m_store.get());
    m_updater = std::make_unique<WalletUpdater>();
    m_commands = std::make_unique<WalletMenuCommands>(m_store.get(), &WalletLocalization::instance(), m_updater.get());
    QGuiApplication::setWindowIcon(applicationIcon());
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/qt/qml"_s);
    if (m_windowUnshown)
        m_engine->setInitialProperties({{u"visible"_s, false}});
    m_engine->load(QUrl(u"qrc:/qt/qml/Wallet/ui/shell/Main.qml"_s));
    if (!window())
        return false;
    m_fileChooser = std::make_unique<QuickFileChooser>(m_engine.get(), window());
    FileChooser::install(m_fileChooser.get());
    reportLaunchEnd();
    // A quit the customer asked for before acceptance (the desktop closed
    // the window, the session ends) goes to the supervisor of a build on
    // trial: a stop, not a failure. Any other end of the event loop is the
    // build's own, and fails it.
    new WalletQuitWatch(window(), this);
#ifndef QT_NO_SESSIONMANAGER
    // Qt has set its restart command by the time it asks.
    const auto restartByTheBundle = [](QSessionManager &manager) {
        manager.setRestartCommand(restartCommand(manager.restartCommand(), UpdateBundle::running()));
    };
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, restartByTheBundle);
    connect(qGuiApp, &QGuiApplication::saveStateRequest, this, restartByTheBundle);
#endif
    if (!m_closeByCode.isEmpty()) {
        // Development builds under test: a build that ends its event loop by
        // its own code, once its first frame is drawn.
        whenDrawnOrUnseen(window(), this, [this] {
            if (m_closeByCode == u"quit"_s)
                QCoreApplication::quit();
            else if (QQuickWindow *shown = window())
                shown->close();
        });
    }

    connect(m_delegate.get(), &WalletAppDelegate::activationRequested, this, &WalletApp::bringForward);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &WalletApp::applicationStateChanged);
    // Already active: that was the first value.
    m_sceneSeen = QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (m_sceneSeen)
        m_store->setApplicationActive(true);
    // The window is shown by now; the launch job starts on the next turn.
    QMetaObject::invokeMethod(
        this, [this] { launchJob(m_store.get(), m_updater.get(), m_delegate.get()); }, Qt::QueuedConnection);
    if (!m_startSignIn.isEmpty()) {
        // Development builds under test: a web sign-in once the launch ends.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(m_store.get(), &WalletStore::isStartingChanged, this, [this, once] {
            if (m_store->isStarting())
                return;
            disconnect(*once);
            m_store->signInAction(m_startSignIn);
        });
    }
    return true;
}

QIcon WalletApp::applicationIcon()
{
    // Qt has no SVG reader here: the rendered sizes make the icon.
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/resources/icons/hicolor/%1x%1/apps/com.velmorrant.wallet.png"_s.arg(side), QSize(side, side));
    return icon;
}

QQuickWindow *WalletApp::window() const
{
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
}

std::function<bool()> WalletApp::installRule(QPointer<WalletStore> store)
{
    return [store] {
        if (!store)
            return false;
        return !(store->busy() || store->payment().has_value() || store->authenticating() || store->showFeedback()
                 || store->showReturn() || store->showDeposit() || store->showAccount() || store->showSignIn());
    };
}

QCoro::Task<void> WalletApp::launchJob(QPointer<WalletStore> store, QPointer<WalletUpdater> updater,
                                       QPointer<WalletAppDelegate> delegate)
{
    if (!store)
        co_return;
    if (delegate)
        delegate->setStore(store);
    if (updater) {
        updater->installationAllowed = installRule(store);
        updater->watchInstallRule(store);
    }
    co_await store->start();
    // A new build on trial after an update runs its updater's first check
    // during the trial: it is accepted only once that check has ended.
    if (updater)
        updater->start();
    else
        UpdateRelaunch::updaterChecked();
}

namespace {

// Waits for the first frame drawn after it was made, or for its window not to
// be seen: shown but not exposed for unseenMs from the start or from when it
// is shown (minimised, on another workspace: nothing is drawn then; a window
// just shown is exposed within moments), or no longer exposed (minimised)
// while it waits. A window that was never shown, or was hidden, is not one
// the customer keeps out of sight: it waits on. Runs its action once, on the
// first of these. It stays with its context, so that the render thread never
// reaches an object that is gone.
class LaunchEndWatch : public QObject
{
public:
    LaunchEndWatch(QQuickWindow *window, QObject *context, std::function<void()> action, int unseenMs)
        : QObject(context)
        , m_window(window)
        , m_action(std::move(action))
    {
        // A frame synchronised with the scene after now; both signals come
        // from the render thread, which touches only the flags.
        auto synced = m_synced;
        auto drawn = m_drawn;
        m_connections[0] = connect(window, &QQuickWindow::afterSynchronizing, this, [synced] { synced->store(true); },
                                   Qt::DirectConnection);
        m_connections[1] = connect(
            window, &QQuickWindow::frameSwapped, this,
            [this, synced, drawn] {
                if (synced->load() && !drawn->exchange(true))
                    QMetaObject::invokeMethod(this, &LaunchEndWatch::finish, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        m_unseen.setSingleShot(true);
        m_unseen.setInterval(unseenMs);
        connect(&m_unseen, &QTimer::timeout, this, [this] {
            if (shownUnseen())
                finish();
        });
        // Shown only now: unseen from now on.
        m_connections[2] = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible && !m_window->isExposed())
                m_unseen.start();
        });
        window->installEventFilter(this);
        if (window->isExposed())
            window->update();
        else
            m_unseen.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Expose)
            return false;
        if (m_window->isExposed())
            m_window->update();
        else if (m_window->isVisible())
            QMetaObject::invokeMethod(this, &LaunchEndWatch::finish, Qt::QueuedConnection);
        return false;
    }

private:
    bool shownUnseen() const { return m_window && m_window->isVisible() && !m_window->isExposed(); }

    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        m_unseen.stop();
        for (const QMetaObject::Connection &connection : m_connections)
            disconnect(connection);
        if (m_window)
            m_window->removeEventFilter(this);
        m_action();
    }

    QPointer<QQuickWindow> m_window;
    std::function<void()> m_action;
    std::shared_ptr<std::atomic_bool> m_synced = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<std::atomic_bool> m_drawn = std::make_shared<std::atomic_bool>(false);
    std::array<QMetaObject::Connection, 3> m_connections;
    QTimer m_unseen;
    bool m_done = false;
};

} // namespace

void WalletApp::whenDrawnOrUnseen(QQuickWindow *window, QObject *context, std::function<void()> action, int unseenMs)
{
    new LaunchEndWatch(window, context, std::move(action), unseenMs);
}

void WalletApp::reportLaunchEnd()
{
    // The launch ends with the first frame drawn after the store's start (the
    // first page, not the launch screen), or then, when the window is shown
    // but not exposed and draws nothing: a build on trial is not failed for a
    // window the customer keeps minimised or on another workspace. A window
    // never shown does not end it.
    QQuickWindow *shown = window();
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(m_store.get(), &WalletStore::isStartingChanged, this, [this, shown, once] {
        if (m_store->isStarting())
            return;
        disconnect(*once);
        whenDrawnOrUnseen(shown, this, [] { UpdateRelaunch::launchEnded(); });
    });
}

QCoro::Task<void> WalletApp::scenePhaseJob(QPointer<WalletStore> store, QPointer<WalletUpdater> updater, bool active)
{
    if (!store)
        co_return;
    co_await store->applicationPhaseChanged(active);
    if (!active || !store)
        co_return;
    if (updater)
        updater->checkIfDue();
    try {
        co_await store->refresh();
    } catch (...) {
        // A quiet refresh: no busy flag and no error text.
        logFailure(lcWalletApp, "the refresh on coming back to the front failed", std::current_exception());
    }
}

void WalletApp::applicationStateChanged(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    if (!m_sceneSeen) {
        // The application becoming active for the first time is where the
        // scene phase starts, not a change of it: the store, inactive until
        // now, hears it and nothing else runs.
        m_sceneSeen = active;
        if (active)
            m_store->setApplicationActive(true);
        return;
    }
    scenePhaseJob(m_store.get(), m_updater.get(), active);
}

void WalletApp::bringForward(const QString &activationToken)
{
    QQuickWindow *shown = window();
    if (!shown)
        return;
    // Wayland lets a window take the focus with the token of the launch that
    // asked for it.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
    if (shown->windowStates() & Qt::WindowMinimized)
        shown->showNormal();
    else
        shown->show();
    shown->raise();
    shown->requestActivate();
    qCInfo(lcWalletApp) << "the window came forward";
}

std::optional<QString> WalletApp::developmentServiceBase(const QString &buildBase, const QString &requested)
{
    static const QRegularExpression loopbackBuild(u"^http://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]{1,5})?$"_s);
    static const QRegularExpression loopbackPort(u"^http://127\\.0\\.0\\.1:([0-9]{1,5})$"_s);
    if (!loopbackBuild.match(buildBase).hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch match = loopbackPort.match(requested);
    if (!match.hasMatch())
        return std::nullopt;
    const int port = match.captured(1).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return requested;
}

std::function<bool(const QUrl &)> WalletApp::browserOpener(const QString &log)
{
    if (log.isEmpty())
        return {};
    // Development builds under test: the address goes to a file in place of
    // the browser.
    return [log](const QUrl &url) {
        QFile file(log);
        if (!file.open(QIODevice::Append | QIODevice::Text))
            return false;
        file.write(url.toEncoded() + '\n');
        return true;
    };
}
