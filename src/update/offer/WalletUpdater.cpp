// The updater (WalletUpdater.h): its start, the engine's reports and the customer's two words.
#include "update/offer/WalletUpdater.h"

#include "update/bundle/UpdateBackups.h"
#include "update/bundle/UpdateBundle.h"
#include "update/offer/BundleUpdateEngine.h"
#include "update/trial/UpdateRelaunch.h"
#include "update/trial/WalletUpdatePolicy.h"

#include "buildsettings.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
WalletUpdater *g_currentUpdater = nullptr;

// Takes a stored closure out (the member becomes empty), so a call that
// reaches back into the updater finds it gone.
template<typename F>
F take(F &stored)
{
    return std::exchange(stored, F());
}

// Whether the folder of the bundle at path holds files no release
// installed; not for a path that holds no bundle.
bool holdsOtherFiles(const std::optional<QString> &bundle)
{
    return bundle && UpdateBundle::contents(*bundle) && UpdateBundle::otherEntryOfBundle(*bundle);
}
} // namespace

WalletUpdater::Setup::Setup()
    : UpdaterRelaunchState(UpdaterRelaunchState::ofThisStart())
    , makeBackup(UpdateBackups::makeBackup)
    , engine(BundleUpdateEngine::forRunningBundle)
    , feed(WalletUpdatePolicy::buildFeed())
    , origin(UpdateOrigin::buildOrigin())
    , bundle(UpdateBundle::running())
{
    // The tree this program runs from: on trial, not yet the one the bundle names.
    const auto info = bundle ? UpdateBundle::runningInfo() : std::nullopt;
    version = info && !info->version.isEmpty() ? info->version : QCoreApplication::applicationVersion();
    build = info ? info->build : QString::fromLatin1(WALLET_BUILD);
    sharedFolder = bundle && UpdateBundle::holderSharedWithOthers(*bundle);
    otherFiles = !sharedFolder && holdsOtherFiles(bundle);
}

WalletUpdater::WalletUpdater(QObject *parent)
    : WalletUpdater(Setup(), parent)
{
}

WalletUpdater::WalletUpdater(Setup setup, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
{
    g_currentUpdater = this;
}

WalletUpdater::~WalletUpdater()
{
    m_schedule.stop();
    // The engine's work ends before the driver it reports to.
    m_engine.reset();
    if (g_currentUpdater == this)
        g_currentUpdater = nullptr;
}

WalletUpdater *WalletUpdater::current()
{
    return g_currentUpdater;
}

// --- operations ---

void WalletUpdater::start()
{
    if (m_started)
        return;
    m_started = true;
    const auto reportCheck = qScopeGuard([this] { reportFirstCheckOnceEnded(); });
    if (refusedByFolder() || !engineMade())
        return;
    startEngineThenCheck();
    startPeriodicChecks();
}

// Whatever this start does, its first check (if any) ends once the phase has
// left checking.
void WalletUpdater::reportFirstCheckOnceEnded()
{
    if (m_phase == Phase::checking)
        m_firstCheck = true;
    else
        UpdateRelaunch::updaterChecked();
}

// A folder that keeps this copy from updating there is none of a new build's
// doing: on trial, nothing of its update path is proved or failed, and the
// folder keeps it from being put in place. True when it refused: no engine,
// no check.
bool WalletUpdater::refusedByFolder()
{
    if (!m_setup.sharedFolder && !m_setup.otherFiles)
        return false;
    UpdateRelaunch::keyChecked(UpdateRelaunch::KeyProof::untried);
    UpdateRelaunch::feedChecked(UpdateRelaunch::FeedProof::untried);
    if (m_setup.sharedFolder) {
        // Refused before anything is read.
        m_sharedFolder = true;
        Q_EMIT sharedFolderChanged();
    } else {
        // Nothing in that folder is moved.
        m_otherFiles = true;
        Q_EMIT otherFilesChanged();
    }
    setSelfUpdating(false);
    return true;
}

// Not a bundle of this application: no engine and no periodic check.
bool WalletUpdater::engineMade()
{
    if (m_setup.engine)
        m_engine = m_setup.engine(*this);
    if (!m_engine)
        setSelfUpdating(false);
    return bool(m_engine);
}

void WalletUpdater::startEngineThenCheck()
{
    QString error;
    if (!m_engine->start(&error)) {
        // An engine that cannot work at all: this build has no release key.
        setFailure(UpdateFailure::settings, error);
        setPhase(Phase::failed);
    } else if (m_setup.toTell()) {
        showRelaunchResult();
    } else {
        check(false);
    }
}

// The build this program installed failed its trial, or its trial proved
// nothing in as many starts as it may take, and this one runs again: the
// sheet says so, and the periodic checks go on (they offer a build left
// unproved again).
void WalletUpdater::showRelaunchResult()
{
    setFailure(UpdateFailure::other, m_setup.failureText());
    setRelaunchShown(true);
    m_terminalMessage = true;
    setPhase(Phase::failed);
    setPresented(true);
}

void WalletUpdater::startPeriodicChecks()
{
    m_schedule.startPeriodicChecks(this, [this] {
        if (!m_presented)
            checkIfDue();
    });
}

bool WalletUpdater::checkIfDue()
{
    if (!m_schedule.due())
        return false;
    check(false);
    return true;
}

void WalletUpdater::check(bool manually)
{
    Q_EMIT checkRequested(manually);
    if (manually)
        setPresented(true);
    fireAcknowledgement();
    if (!m_engine || m_otherFiles) {
        setFailure(UpdateFailure::other, u"this copy cannot update itself"_s);
        setPhase(Phase::failed);
        return;
    }
    // Nor while a release is downloaded, prepared and backed up, or
    // installed (the engine holds a prepared release for the backup too).
    if (m_engine->sessionInProgress() || (busy() && m_phase != Phase::checking))
        return;
    m_manual = manually;
    m_terminalMessage = false;
    setFailure(UpdateFailure::none, QString());
    setRelaunchShown(false);
    m_schedule.checkStarted();
    // A release found or prepared that waits for the customer's word (put
    // off with «Позже» or not) holds no check: the engine reads the feed
    // again beside it and replaces it only when the feed changed (a newer
    // release, or this one gone). It stays on show meanwhile.
    if ((m_phase != Phase::available && m_phase != Phase::ready) || !m_decision)
        setPhase(Phase::checking);
    if (manually)
        m_engine->checkForUpdates();
    else
        m_engine->checkInBackground();
}

void WalletUpdater::proceed()
{
    if (!installationAllowed() || !m_decision)
        return;
    if (m_phase == Phase::ready) {
        // The reply waits until the sheet has gone (sheetDidDismiss).
        setPhase(Phase::installing);
        m_waitingForSheet = true;
        setPresented(false);
    } else if (m_phase == Phase::available) {
        UpdateReply reply = take(m_decision);
        setPresented(true);
        setPhase(Phase::downloading);
        reply(UpdateChoice::install);
    }
}

void WalletUpdater::cancelDownload()
{
    if (m_phase != Phase::downloading && m_phase != Phase::checking)
        return;
    if (UpdateAction cancellation = take(m_cancellation))
        cancellation();
}

void WalletUpdater::closeSheet()
{
    setPresented(false);
    fireAcknowledgement();
}

void WalletUpdater::restart()
{
    if (!installationAllowed())
        return;
    m_pendingRetry = m_retryTermination;
    setPresented(false);
}

void WalletUpdater::sheetDidDismiss()
{
    setPresented(false);
    fireAcknowledgement();
    if (m_waitingForSheet) {
        m_waitingForSheet = false;
        if (!installationAllowed()) {
            // The sheet opens again; the install waits for a new confirmation.
            setPhase(Phase::ready);
            setPresented(true);
            return;
        }
        if (UpdateReply reply = take(m_decision))
            reply(UpdateChoice::install);
        return;
    }
    if (UpdateAction retry = take(m_pendingRetry)) {
        if (installationAllowed())
            retry();
    }
}

// --- published values ---

bool WalletUpdater::busy() const
{
    switch (m_phase) {
    case Phase::checking:
    case Phase::downloading:
    case Phase::verifying:
    case Phase::installing:
        return true;
    default:
        return false;
    }
}

void WalletUpdater::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    if (m_firstCheck && phase != Phase::checking) {
        m_firstCheck = false;
        UpdateRelaunch::updaterChecked();
    }
    Q_EMIT phaseChanged();
}

void WalletUpdater::setVersion(const QString &version)
{
    if (m_version == version)
        return;
    m_version = version;
    Q_EMIT versionChanged();
}

void WalletUpdater::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void WalletUpdater::setAvailable(bool on)
{
    if (m_available == on)
        return;
    m_available = on;
    Q_EMIT availableChanged();
}

void WalletUpdater::setPresented(bool on)
{
    if (m_presented == on)
        return;
    m_presented = on;
    Q_EMIT presentedChanged();
}

void WalletUpdater::setAnnounced(bool on)
{
    if (m_announced == on)
        return;
    m_announced = on;
    Q_EMIT announcedChanged();
}

void WalletUpdater::setFailure(UpdateFailure kind, const QString &failure)
{
    if (m_failure == failure && m_failureKind == kind)
        return;
    m_failure = failure;
    m_failureKind = kind;
    Q_EMIT failureChanged();
}

void WalletUpdater::setSelfUpdating(bool on)
{
    if (m_selfUpdating == on)
        return;
    m_selfUpdating = on;
    Q_EMIT selfUpdatingChanged();
}

void WalletUpdater::setRelaunchShown(bool on)
{
    if (m_relaunchShown == on)
        return;
    m_relaunchShown = on;
    Q_EMIT relaunchFailedChanged();
}

QString WalletUpdater::currentVersion() const
{
    return m_setup.version.isEmpty() ? u"—"_s : m_setup.version;
}

QString WalletUpdater::currentBuild() const
{
    return m_setup.build.isEmpty() ? u"unknown"_s : m_setup.build;
}

QString WalletUpdater::releaseHost() const
{
    return m_setup.origin ? m_setup.origin->host : QString();
}

void WalletUpdater::refreshInstallAllowed()
{
    const bool allowed = installationAllowed();
    if (m_installAllowed == allowed)
        return;
    m_installAllowed = allowed;
    Q_EMIT installAllowedChanged();
}

void WalletUpdater::watchInstallRule(QObject *source)
{
    if (!source)
        return;
    const QMetaMethod refresh = metaObject()->method(metaObject()->indexOfMethod("refreshInstallAllowed()"));
    const QMetaObject *meta = source->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            connect(source, property.notifySignal(), this, refresh, Qt::UniqueConnection);
    }
    refreshInstallAllowed();
}

// --- acknowledgements ---

void WalletUpdater::fireAcknowledgement()
{
    if (UpdateAction acknowledgement = take(m_acknowledgement))
        acknowledgement();
}

void WalletUpdater::keepAcknowledgement(UpdateAction acknowledgement)
{
    // An older one is released without being called.
    m_acknowledgement = std::move(acknowledgement);
    setPresented(true);
}

// --- the engine's callbacks ---

UpdatePermission WalletUpdater::permissionRequested()
{
    return UpdatePermission{true, false};
}

void WalletUpdater::userInitiatedCheckShown(UpdateAction cancellation)
{
    m_cancellation = std::move(cancellation);
    setPhase(Phase::checking);
    setPresented(true);
}

bool WalletUpdater::permits(const UpdateItem &item) const
{
    return !item.informationOnly && m_setup.origin && UpdateOrigin::permits(item.downloadUrl, *m_setup.origin);
}

void WalletUpdater::updateFound(const UpdateItem &item, UpdateReply reply)
{
    if (!permits(item)) {
        setFailure(UpdateFailure::release, item.informationOnly ? u"the release is information only"_s
                                                                : u"the download address is not allowed"_s);
        // Nothing is on offer, also where this replaced one (a check while
        // a release waited for the customer's word).
        setAvailable(false);
        setAnnounced(false);
        setPhase(Phase::failed);
        reply(UpdateChoice::dismiss);
        return;
    }
    // In place of a release whose install the customer confirmed while the
    // feed was read again: that install is not this release's.
    m_waitingForSheet = false;
    setVersion(item.version);
    setAvailable(true);
    setPhase(Phase::available);
    m_decision = std::move(reply);
    m_cancellation = nullptr;
    if (m_manual)
        setPresented(true);
    else
        setAnnounced(true);
}

void WalletUpdater::releaseNotesDownloaded(const QByteArray &)
{
    // The application shows its own release notes.
}

void WalletUpdater::releaseNotesFailed(const QString &)
{
}

void WalletUpdater::noUpdateFound(const QString &, UpdateAction acknowledgement)
{
    // A release that waited for the customer's word is gone from the feed:
    // its reply is of no use (an install confirmed meanwhile with it), and
    // the plate goes with it.
    m_decision = nullptr;
    m_waitingForSheet = false;
    setAnnounced(false);
    setPhase(Phase::current);
    setAvailable(false);
    m_terminalMessage = true;
    if (m_manual)
        keepAcknowledgement(std::move(acknowledgement));
    else if (acknowledgement)
        acknowledgement();
}

void WalletUpdater::updaterError(UpdateFailure failure, const QString &error, UpdateAction acknowledgement)
{
    // Files that arrived in the bundle's folder since the start stop the
    // update there: the sheet says why from now on.
    if (!m_otherFiles && holdsOtherFiles(m_setup.bundle)) {
        m_otherFiles = true;
        Q_EMIT otherFilesChanged();
        setSelfUpdating(false);
    }
    setFailure(failure == UpdateFailure::none ? UpdateFailure::other : failure, error);
    setPhase(Phase::failed);
    m_terminalMessage = true;
    m_decision = nullptr;
    m_cancellation = nullptr;
    if (m_manual || m_presented)
        keepAcknowledgement(std::move(acknowledgement));
    else if (acknowledgement)
        acknowledgement();
}

void WalletUpdater::downloadStarted(UpdateAction cancellation)
{
    m_cancellation = std::move(cancellation);
    m_received = 0;
    m_expected = 0;
    setProgress(0);
    setPhase(Phase::downloading);
    setPresented(true);
}

void WalletUpdater::expectedContentLength(quint64 bytes)
{
    m_expected = bytes;
}

void WalletUpdater::dataReceived(quint64 bytes)
{
    m_received += bytes; // wraps, as unsigned arithmetic does
    if (m_expected == 0)
        setProgress(0);
    else
        setProgress(std::min(1.0, double(m_received) / double(m_expected)));
}

void WalletUpdater::extractionStarted()
{
    m_cancellation = nullptr;
    setPhase(Phase::verifying);
    setProgress(0);
}

void WalletUpdater::extractionProgress(double fraction)
{
    setProgress(std::isnan(fraction) || fraction < 0 ? 0.0 : std::min(1.0, fraction));
}

void WalletUpdater::readyToInstall(UpdateReply reply)
{
    setPhase(Phase::verifying);
    const QString bundle = m_setup.bundle.value_or(QCoreApplication::applicationDirPath());
    const QString build = m_setup.build.isEmpty() ? u"unknown"_s : m_setup.build;
    backUpThenOffer(bundle, build, std::move(reply));
}

QCoro::Task<void> WalletUpdater::backUpThenOffer(QString bundle, QString build, UpdateReply reply)
{
    QPointer<WalletUpdater> self(this);
    BackupRoutine makeBackup = m_setup.makeBackup;
    // A backup writes a copy of the bundle: its failures are the disk's, but
    // for a build without its number (this build's own settings) and a
    // bundle that is not this build of this application.
    std::optional<UpdateFailure> failed;
    QString error;
    try {
        if (!makeBackup)
            throw UpdateBackupError(UpdateBackupError::Code::platform, u"no backup routine"_s);
        co_await makeBackup(bundle, build);
    } catch (const UpdateBackupError &failure) {
        error = QString::fromUtf8(failure.what());
        failed = failure.code() == UpdateBackupError::Code::writeInvalidFileName ? UpdateFailure::settings
            : failure.code() == UpdateBackupError::Code::readNoPermission        ? UpdateFailure::other
                                                                                 : UpdateFailure::disk;
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
        failed = UpdateFailure::disk;
    } catch (...) {
        failed = UpdateFailure::disk;
    }
    if (!self)
        co_return;
    if (!failed) {
        self->m_decision = std::move(reply);
        self->setPhase(Phase::ready);
        self->setPresented(true);
    } else {
        // The result is final before the engine hears the skip, so a
        // dismissal it sends at once keeps the failed phase.
        self->setFailure(*failed, error.isEmpty() ? u"backup failed"_s : error);
        self->m_terminalMessage = true;
        self->setPhase(Phase::failed);
        reply(UpdateChoice::skip);
        if (self)
            self->setPresented(true);
    }
}

void WalletUpdater::installing(bool applicationTerminated, UpdateAction retryTermination)
{
    setPhase(Phase::installing);
    m_retryTermination = applicationTerminated ? UpdateAction() : std::move(retryTermination);
}

void WalletUpdater::installedAndRelaunched(bool, UpdateAction acknowledgement)
{
    if (acknowledgement)
        acknowledgement();
}

void WalletUpdater::dismissInstallation()
{
    m_decision = nullptr;
    m_cancellation = nullptr;
    m_retryTermination = nullptr;
    if (!m_terminalMessage)
        setPhase(Phase::idle);
}

void WalletUpdater::showInFocus()
{
    setPresented(true);
}

QString WalletUpdater::feedAddress()
{
    return m_setup.feed;
}

bool WalletUpdater::downloadsReleaseNotes(const UpdateItem &)
{
    return false;
}

bool WalletUpdater::mayProceed(const UpdateItem &item, QString *error)
{
    if (permits(item))
        return true;
    if (error)
        *error = u"the release may not be downloaded"_s;
    return false;
}

void WalletUpdater::cycleFinished(bool, const std::optional<QString> &error)
{
    if (m_phase != Phase::checking)
        return;
    if (error)
        setFailure(UpdateFailure::other, *error);
    setPhase(error ? Phase::failed : Phase::current);
}
