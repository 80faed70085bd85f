// The update views' view-model (UpdateViewModel.h).
#include "update/views/UpdateViewModel.h"

#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "update/offer/WalletUpdater.h"

using namespace Qt::StringLiterals;
using UpdateViewRules::Action;

// Shows the updater's state to QML and passes the customer's actions back to it. The updater's
// signals end in changed(), on which the views read the properties again; the getters take a fresh
// Inputs and ask UpdateViewRules, so no derived value is stored that could go stale. A language
// change emits changed() too, because the texts are made when read. Without an updater the getters
// return fallbacks and the actions do nothing.
UpdateViewModel::UpdateViewModel(QObject *parent)
    : QObject(parent)
{
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &UpdateViewModel::changed);
    setUpdater(WalletUpdater::current());
}

void UpdateViewModel::setUpdater(WalletUpdater *updater)
{
    // The constructor's first call has no connections yet, so it goes on even when both pointers
    // are null.
    if (m_updater == updater && !m_connections.isEmpty())
        return;
    // Only the updater's connections are in this list; the language connection from the
    // constructor outlives a change of updater. Left connected, the old updater would go on
    // refreshing the views.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_updater = updater;
    // Taken from the new updater, so that its first presentedChanged is compared with its own
    // state and not with the previous updater's.
    m_wasPresented = presented();
    if (m_updater) {
        for (auto signal : {&WalletUpdater::phaseChanged, &WalletUpdater::versionChanged,
                            &WalletUpdater::progressChanged, &WalletUpdater::availableChanged,
                            &WalletUpdater::announcedChanged, &WalletUpdater::installAllowedChanged,
                            &WalletUpdater::selfUpdatingChanged, &WalletUpdater::relaunchFailedChanged,
                            &WalletUpdater::sharedFolderChanged, &WalletUpdater::otherFilesChanged,
                            &WalletUpdater::failureChanged})
            m_connections.append(connect(m_updater, signal, this, &UpdateViewModel::changed));
        // Kept apart from the plain signals: presentedMoved() has to see the sheet go from open to
        // closed before it emits changed().
        m_connections.append(
            connect(m_updater, &WalletUpdater::presentedChanged, this, &UpdateViewModel::presentedMoved));
    }
    // Two signals, because the updater property notifies through updaterChanged and the derived
    // ones through changed.
    Q_EMIT updaterChanged();
    Q_EMIT changed();
}

void UpdateViewModel::setReportsDismissal(bool on)
{
    if (m_reportsDismissal == on)
        return;
    m_reportsDismissal = on;
    Q_EMIT updaterChanged();
}

void UpdateViewModel::presentedMoved()
{
    const bool now = presented();
    const bool gone = m_wasPresented && !now;
    // Stored before changed() is emitted, so a handler that moves the sheet again is compared with
    // the current state.
    m_wasPresented = now;
    Q_EMIT changed();
    if (!gone || !m_reportsDismissal)
        return;
    // After the change has settled, and only when the sheet stayed closed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The pointer is tested at this later moment, since the updater may have been
            // destroyed or replaced after the call was queued.
            if (m_updater && !m_updater->presented())
                m_updater->sheetDidDismiss();
        },
        Qt::QueuedConnection);
}

UpdateViewRules::Inputs UpdateViewModel::inputs() const
{
    UpdateViewRules::Inputs in;
    if (!m_updater) {
        // Keeps download, install and restart disabled in actionEnabled() while there is no
        // updater.
        in.mayInstall = false;
        return in;
    }
    in.phase = m_updater->phase();
    in.version = m_updater->version();
    in.available = m_updater->available();
    in.announced = m_updater->announced();
    in.mayInstall = m_updater->installAllowed();
    in.selfUpdating = m_updater->selfUpdating();
    in.relaunchFailed = m_updater->relaunchFailed();
    in.relaunchUnplaced = m_updater->relaunchUnplaced();
    in.relaunchCannotUpdate = m_updater->relaunchCannotUpdate();
    in.relaunchUndecided = m_updater->relaunchUndecided();
    in.sharedFolder = m_updater->sharedFolder();
    in.otherFiles = m_updater->otherFiles();
    in.failure = m_updater->failureKind();
    return in;
}

bool UpdateViewModel::presented() const
{
    return m_updater && m_updater->presented();
}

QString UpdateViewModel::title() const
{
    return UpdateViewRules::title(inputs());
}

QString UpdateViewModel::brandLine() const
{
    // The running version is shown as it is, never looked up.
    return u"Dodazu · "_s + (m_updater ? m_updater->currentVersion() : u"—"_s);
}

QString UpdateViewModel::versionLine() const
{
    return UpdateViewRules::versionLine(m_updater ? m_updater->version() : QString());
}

QString UpdateViewModel::explanation() const
{
    return UpdateViewRules::explanation(inputs(), m_updater ? m_updater->releaseHost() : QString());
}

double UpdateViewModel::progress() const
{
    // Clamped here, so the bar and progressText() agree: 1.2 gives 1.0 in both.
    return m_updater ? qBound(0.0, m_updater->progress(), 1.0) : 0.0;
}

QString UpdateViewModel::progressText() const
{
    return WalletFormat::percent(progress());
}

Action UpdateViewModel::action() const
{
    return UpdateViewRules::action(inputs());
}

void UpdateViewModel::act()
{
    // Asked again at the click: the phase or the install gate may have moved since the button was
    // drawn. Action::none is never enabled, so it stops here too.
    if (!m_updater || !actionEnabled())
        return;
    switch (action()) {
    case Action::download:
    case Action::install:
        m_updater->proceed();
        break;
    case Action::cancel:
        m_updater->cancelDownload();
        break;
    case Action::restart:
        m_updater->restart();
        break;
    case Action::check:
        m_updater->check(true);
        break;
    case Action::none:
        break;
    }
}

void UpdateViewModel::later()
{
    if (m_updater)
        m_updater->closeSheet();
}

void UpdateViewModel::dismiss()
{
    // Refused while installing, the one phase that closable() excludes; later() makes no such
    // test.
    if (m_updater && closable())
        m_updater->setPresented(false);
}

void UpdateViewModel::plateLater()
{
    if (m_updater)
        m_updater->setAnnounced(false);
}

void UpdateViewModel::plateUpdate()
{
    // A click on a plate that no longer applies does nothing. The test must come before
    // setAnnounced(false), since showsPlate() needs the announcement.
    if (!m_updater || !showsPlate())
        return;
    m_updater->setAnnounced(false);
    m_updater->proceed();
}

bool UpdateViewModel::busy() const
{
    return m_updater && m_updater->busy();
}

void UpdateViewModel::checkNow()
{
    if (m_updater)
        m_updater->check(true);
}

void UpdateViewModel::openSheet()
{
    if (m_updater)
        m_updater->setPresented(true);
}
