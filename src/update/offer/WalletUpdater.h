// The offer as the application holds it: the one updater, its published state and its schedule.
#pragma once

#include "platform/ElapsedMark.h"
#include "update/offer/UpdateEngine.h"
#include "update/offer/UpdateOrigin.h"
#include "update/offer/UpdateSchedule.h"
#include "update/offer/UpdaterRelaunchState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

// The one updater of the application: its published state (phase, found
// version, progress, whether a release is on offer, what failed, the sheet
// and the plate) for the update views, the rule of when the feed is read (at
// start, on activation and every 900 s on the monotonic clock, never while
// its sheet is shown by the loop; also while a release found or prepared
// waits for the customer's word, which stays on show unless the feed
// changed), and the only path to an install: the customer's two
// confirmations while the install rule allows. The engine behind it reports
// through the driver callbacks. Main thread only.
class WalletUpdater : public QObject, private UpdateDriver
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY phaseChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)
    Q_PROPERTY(bool announced READ announced WRITE setAnnounced NOTIFY announcedChanged)
    Q_PROPERTY(bool installAllowed READ installAllowed NOTIFY installAllowedChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    Q_PROPERTY(bool selfUpdating READ selfUpdating NOTIFY selfUpdatingChanged)
    Q_PROPERTY(bool relaunchFailed READ relaunchFailed NOTIFY relaunchFailedChanged)
    Q_PROPERTY(bool relaunchUnplaced READ relaunchUnplaced NOTIFY relaunchFailedChanged)
    Q_PROPERTY(bool relaunchCannotUpdate READ relaunchCannotUpdate NOTIFY relaunchFailedChanged)
    Q_PROPERTY(bool relaunchUndecided READ relaunchUndecided NOTIFY relaunchFailedChanged)
    Q_PROPERTY(bool sharedFolder READ sharedFolder NOTIFY sharedFolderChanged)
    Q_PROPERTY(bool otherFiles READ otherFiles NOTIFY otherFilesChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString currentBuild READ currentBuild CONSTANT)
public:
    enum class Phase { idle, checking, current, available, downloading, verifying, ready, installing, failed };
    Q_ENUM(Phase)

    // Backs up the running bundle (its path and build) before an install is
    // offered; throws when it cannot.
    using BackupRoutine = std::function<QCoro::Task<void>(QString bundle, QString build)>;

    // What an updater is made with; every member has the application's value
    // unless a test or tool replaces it. The relaunch's end it tells is its
    // base's (failedRelaunch, failedPlacement, failedPath, undecidedRelaunch).
    struct Setup : UpdaterRelaunchState {
        Setup();
        BackupRoutine makeBackup;
        UpdateEngineFactory engine;
        QString feed;                                     // the build's feed address
        std::optional<UpdateOrigin::Origin> origin; // where releases may come from
        std::optional<QString> bundle;                    // the running bundle
        QString version;                                  // the running version, "" when unknown
        QString build;                                    // the running build, "" when unknown
        // Other users may write the folder holding the bundle: it is never
        // updated there.
        bool sharedFolder = false;
        // The bundle's folder holds files no release installed (another
        // program's, the customer's): it is never updated in place. Found
        // again when an update fails (they arrived since the start).
        bool otherFiles = false;
    };

    explicit WalletUpdater(QObject *parent = nullptr);
    explicit WalletUpdater(Setup setup, QObject *parent = nullptr);
    ~WalletUpdater() override;

    // The updater the application made (none in most tests).
    static WalletUpdater *current();

    // Makes and starts the engine once, then checks in the background and
    // every 900 s while the sheet is not shown. Without an engine (not a
    // bundle of this application, or one in a folder others may write)
    // nothing runs and every check fails. After a relaunch whose new build
    // failed its trial, or whose trial was left unproved, the sheet shows
    // that in place of the first check.
    // On trial after an update, the supervisor hears when the first check
    // has ended, whatever it found (UpdateRelaunch::updaterChecked), or that
    // there is none to make.
    void start();
    bool started() const { return m_started; }
    bool hasEngine() const { return bool(m_engine); }

    // A check of the feed; manually true first shows the sheet.
    Q_INVOKABLE void check(bool manually);
    // check(false) when 900 s have passed since the last check
    // (UpdateSchedule); true when it called it.
    Q_INVOKABLE bool checkIfDue();
    // The customer's confirmation: download the found release, or install
    // the prepared one once the sheet has closed.
    Q_INVOKABLE void proceed();
    // Cancels a running check or download.
    Q_INVOKABLE void cancelDownload();
    // The sheet's own close: hides it and lets the engine know a result was seen.
    Q_INVOKABLE void closeSheet();
    // Quits once more while the install waits for the application to end.
    Q_INVOKABLE void restart();
    // The sheet has gone, however it was closed.
    Q_INVOKABLE void sheetDidDismiss();

    // When the last check that really started began; none before the first.
    ElapsedMark lastCheck() const { return m_schedule.lastCheck(); }
    Phase phase() const { return m_phase; }
    bool busy() const;
    QString version() const { return m_version; }
    double progress() const { return m_progress; }
    bool available() const { return m_available; }
    bool presented() const { return m_presented; }
    void setPresented(bool on);
    bool announced() const { return m_announced; }
    void setAnnounced(bool on);
    // A short developer text of why the last cycle failed (never shown to
    // the customer); empty while nothing failed.
    QString failure() const { return m_failure; }
    // What the last cycle failed on, as the customer is told it; none while
    // nothing failed.
    UpdateFailure failureKind() const { return m_failureKind; }
    // This copy can update itself: true until start() finds no engine, as
    // for a copy that is not an updatable bundle (the build folder, a folder
    // the user cannot write). Such a copy is updated the way it was installed.
    bool selfUpdating() const { return m_selfUpdating; }
    // The failure on show is an installed build that failed its trial (the
    // previous one runs again); until the next check.
    bool relaunchFailed() const { return m_relaunchShown && m_setup.failed(); }
    // ...because it could not be put in place at the bundle's path.
    bool relaunchUnplaced() const { return m_relaunchShown && m_setup.unplaced(); }
    // ...because it could not have updated itself.
    bool relaunchCannotUpdate() const { return m_relaunchShown && m_setup.cannotUpdate(); }
    // The notice on show is an installed build whose trial ended unproved
    // after as many starts as a trial may take (the previous one runs again,
    // and the release is offered again); until the next check.
    bool relaunchUndecided() const { return m_relaunchShown && m_setup.undecided(); }
    // This copy does not update itself because other users may write the
    // folder holding it (selfUpdating() is false then too).
    bool sharedFolder() const { return m_sharedFolder; }
    bool otherFiles() const { return m_otherFiles; }
    // The running version ("—" when unknown) and build ("unknown").
    QString currentVersion() const;
    QString currentBuild() const;
    // The host releases are downloaded from ("" when this build has none).
    QString releaseHost() const;

    // The install rule; the application installs the store's at launch.
    std::function<bool()> installationAllowed = [] { return true; };
    // installationAllowed() as a published value: re-read whenever one of
    // source's properties announces a change (call with the store).
    bool installAllowed() const { return m_installAllowed; }
    void watchInstallRule(QObject *source);
    Q_INVOKABLE void refreshInstallAllowed();

Q_SIGNALS:
    void phaseChanged();
    void versionChanged();
    void progressChanged();
    void availableChanged();
    void presentedChanged();
    void announcedChanged();
    void installAllowedChanged();
    void failureChanged();
    void selfUpdatingChanged();
    void relaunchFailedChanged();
    void sharedFolderChanged();
    void otherFilesChanged();
    // check() was called (manually: by the customer).
    void checkRequested(bool manually);

private:
    // --- the engine's callbacks ---
    UpdatePermission permissionRequested() override;
    void userInitiatedCheckShown(UpdateAction cancellation) override;
    void updateFound(const UpdateItem &item, UpdateReply reply) override;
    void releaseNotesDownloaded(const QByteArray &data) override;
    void releaseNotesFailed(const QString &error) override;
    void noUpdateFound(const QString &error, UpdateAction acknowledgement) override;
    void updaterError(UpdateFailure failure, const QString &error, UpdateAction acknowledgement) override;
    void downloadStarted(UpdateAction cancellation) override;
    void expectedContentLength(quint64 bytes) override;
    void dataReceived(quint64 bytes) override;
    void extractionStarted() override;
    void extractionProgress(double fraction) override;
    void readyToInstall(UpdateReply reply) override;
    void installing(bool applicationTerminated, UpdateAction retryTermination) override;
    void installedAndRelaunched(bool relaunched, UpdateAction acknowledgement) override;
    void dismissInstallation() override;
    void showInFocus() override;
    QString feedAddress() override;
    bool downloadsReleaseNotes(const UpdateItem &item) override;
    bool mayProceed(const UpdateItem &item, QString *error) override;
    void cycleFinished(bool userInitiated, const std::optional<QString> &error) override;

    // --- the steps of start() ---
    void reportFirstCheckOnceEnded();
    bool refusedByFolder();
    bool engineMade();
    void startEngineThenCheck();
    void showRelaunchResult();
    void startPeriodicChecks();

    bool permits(const UpdateItem &item) const;
    void setPhase(Phase phase);
    void setVersion(const QString &version);
    void setProgress(double progress);
    void setAvailable(bool on);
    void setFailure(UpdateFailure kind, const QString &failure);
    void setSelfUpdating(bool on);
    void setRelaunchShown(bool on);
    void fireAcknowledgement();
    void keepAcknowledgement(UpdateAction acknowledgement);
    QCoro::Task<void> backUpThenOffer(QString bundle, QString build, UpdateReply reply);

    Setup m_setup;
    bool m_started = false;
    bool m_firstCheck = false; // its end is still to be reported

    // Published.
    Phase m_phase = Phase::idle;
    QString m_version;
    double m_progress = 0;
    bool m_available = false;
    bool m_presented = false;
    bool m_announced = false;
    bool m_installAllowed = true;
    QString m_failure;
    UpdateFailure m_failureKind = UpdateFailure::none;
    bool m_selfUpdating = true;
    bool m_relaunchShown = false; // the end of the trial of the build this program installed
    bool m_sharedFolder = false;
    bool m_otherFiles = false;

    // Private to the updater.
    std::unique_ptr<UpdateEngine> m_engine;
    UpdateReply m_decision;
    UpdateAction m_cancellation;
    UpdateAction m_acknowledgement;
    quint64 m_received = 0;
    quint64 m_expected = 0;
    bool m_manual = false;
    bool m_terminalMessage = false;
    UpdateAction m_retryTermination;
    bool m_waitingForSheet = false;
    UpdateAction m_pendingRetry;
    UpdateSchedule m_schedule;
};

using WalletUpdatePhase = WalletUpdater::Phase;
