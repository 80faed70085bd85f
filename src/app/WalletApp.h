#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
class QIcon;
class QUrl;

class QQmlApplicationEngine;
class QuickFileChooser;
class QQuickWindow;
class WalletAppDelegate;
class WalletLocalization;
class WalletMenuCommands;
class WalletStore;
class WalletUpdater;

// The application: the delegate, the shared objects (store, language holder,
// updater), the menu commands and the one window. main() makes exactly one,
// lets it finish launching, loads the window and runs the event loop.
class WalletApp : public QObject
{
    Q_OBJECT
public:
    WalletApp();
    ~WalletApp() override;

    // The single-instance check and the appearance. False when another copy
    // runs and has been asked to come forward: exit with exitCode() then
    // (not 0 when it did not answer).
    bool finishLaunching(const QStringList &arguments);
    int exitCode() const;
    // The descriptor of the single-instance lock this copy holds, -1 for none.
    int instanceLock() const;
    // Makes the shared objects, loads the window and queues the launch job;
    // false when the window did not load.
    bool load();

    WalletAppDelegate *delegate() const { return m_delegate.get(); }
    WalletStore *store() const { return m_store.get(); }
    WalletUpdater *updater() const { return m_updater.get(); }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    QQuickWindow *window() const;

    // --- the jobs, on their own so tests reach them without a window ---

    // Whether an update may install now: never while the store is gone or
    // busy, a payment is shown, a web sign-in runs, or the feedback, return,
    // deposit, account or sign-in sheet is open.
    static std::function<bool()> installRule(QPointer<WalletStore> store);
    // Hands the store to the delegate, installs the rule, starts the store
    // and, once its start is over, the updater (on a build on trial after an
    // update, once that build is accepted).
    static QCoro::Task<void> launchJob(QPointer<WalletStore> store, QPointer<WalletUpdater> updater,
                                       QPointer<WalletAppDelegate> delegate);
    // One change of the scene phase: tells the store; on becoming active a
    // due update check and a quiet refresh (failures dropped).
    static QCoro::Task<void> scenePhaseJob(QPointer<WalletStore> store, QPointer<WalletUpdater> updater, bool active);

    // The service base a development build may be pointed at (the variable
    // WALLET_DEVELOPMENT_SERVICE_BASE, used by tests and `make run`): honoured
    // only when the build's own base is plain http on this computer, and only
    // for another "http://127.0.0.1:<port>". A release build ignores it.
    static std::optional<QString> developmentServiceBase(const QString &buildBase, const QString &requested);
    // Development builds: the web sign-in writes its start addresses to this
    // file instead of opening the browser (set before load()).
    void setBrowserLog(const QString &path) { m_browserLog = path; }
    // Development builds: start a web sign-in with this provider at launch.
    void setStartSignIn(const QString &provider) { m_startSignIn = provider; }
    // Development builds under test: the window is never made visible, as in
    // a build whose window fails to show (set before load()).
    void setWindowUnshown(bool unshown) { m_windowUnshown = unshown; }
    // Development builds under test: once its first frame is drawn, the
    // program closes its window ("window") or quits ("quit") by its own
    // code, as a build with such a fault would (set before load()).
    void setCloseByCode(const QString &how) { m_closeByCode = how; }
    static std::function<bool(const QUrl &)> browserOpener(const QString &log);
    // Runs action once, on the first frame the window draws after this call,
    // or when it is shown but not seen: not exposed for unseenMs from now or
    // from when it is shown (minimised, on another workspace: it draws
    // nothing then), or no longer exposed while it waits. A window never
    // shown waits on. Kept while context lives.
    static void whenDrawnOrUnseen(QQuickWindow *window, QObject *context, std::function<void()> action,
                                  int unseenMs = 3000);
    // The command a session manager saves to start the program again in the
    // next session (Qt's: the program as it was started, "-session" and the
    // session's key): the bundle's path in place of a tree's, when the
    // program runs from a bundle. A build on trial is started by its tree's
    // path, which starts nothing of the bundle's once the trial has ended
    // (its tree in place or gone), and a tree in place goes at an update.
    static QStringList restartCommand(QStringList saved, const std::optional<QString> &bundle);
    // The window's icon: the pictures installed in the hicolor theme, read
    // from the program's resources so that an uninstalled build shows it too.
    static QIcon applicationIcon();

    // Relays QGuiApplication::applicationStateChanged: the first time the
    // application is active is the scene phase's first value, makes the
    // store active and runs no job; every later change runs scenePhaseJob.
    void applicationStateChanged(Qt::ApplicationState state);

private:
    void bringForward(const QString &activationToken);
    // Tells a relaunch's supervisor when the launch has ended: the store has
    // started and the first page is drawn (or the window is not exposed).
    void reportLaunchEnd();

    std::unique_ptr<WalletAppDelegate> m_delegate;
    // The store outlives the engine that shows it.
    std::unique_ptr<WalletStore> m_store;
    QString m_browserLog;
    QString m_startSignIn;
    bool m_windowUnshown = false;
    QString m_closeByCode;
    std::unique_ptr<WalletUpdater> m_updater;
    std::unique_ptr<WalletMenuCommands> m_commands;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The file dialogs over the window (FileChooser::instance()).
    std::unique_ptr<QuickFileChooser> m_fileChooser;
    // The scene phase's first value (the first time the application is
    // active) runs no job; every later change does.
    bool m_sceneSeen = false;
};
