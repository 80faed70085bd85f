/*
 * Manual and due checks both go through check(), which stamps the time checkIfDue() measures from
 * and leaves the work to receivers of checkRequested.
 */
#include "update/WalletUpdater.h"

#include "platform/Clock.h"

#include <QCoreApplication>

namespace {
WalletUpdater *g_current = nullptr;
}

WalletUpdater::WalletUpdater(QObject *parent)
    : QObject(parent)
{
    g_current = this;
}

WalletUpdater::~WalletUpdater()
{
    // A later updater may have taken the pointer over; destroying an older one must not clear it.
    if (g_current == this)
        g_current = nullptr;
}

WalletUpdater *WalletUpdater::current()
{
    return g_current;
}

void WalletUpdater::start()
{
    m_started = true;
}

void WalletUpdater::check(bool manually)
{
    if (manually)
        setPresented(true);
    // Tested after the sheet is shown, so a manual request during a download still opens it.
    if (busy())
        return;
    m_lastCheck = Clock::instance().wallSeconds();
    Q_EMIT checkRequested(manually);
}

bool WalletUpdater::checkIfDue()
{
    // The initial -1e300 makes the first call due; after a check at 1000, 1899 is too early and
    // 1900 is due.
    if (Clock::instance().wallSeconds() - m_lastCheck < checkInterval)
        return false;
    check(false);
    return true;
}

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

void WalletUpdater::setPresented(bool on)
{
    if (m_presented == on)
        return;
    m_presented = on;
    Q_EMIT presentedChanged();
}

QString WalletUpdater::currentVersion() const
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("—") : version;
}
