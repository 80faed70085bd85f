// The proof a build on trial makes of its update path by its own reads, and its heartbeat (UpdateRelaunch.h).
#include "update/trial/UpdateRelaunch.h"

#include "update/trial/ProgramSide.h"
#include "update/trial/TrialWords.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <optional>
#include <utility>

namespace UpdateRelaunch {

namespace {

using namespace Program;

std::optional<KeyProof> g_keyProof;
std::optional<FeedProof> g_feedProof;
// What reads the feed again when the supervisor asks (readAgainWord).
Waiting g_whenFeedAsked;

// A feed proof that is a fault of this build's, whatever the network does:
// an address it can never read, a scheme its own network stack cannot
// speak; under a supervisor that reads no feed of its own, any feed not
// read.
bool feedFault(FeedProof proof)
{
    return proof == FeedProof::unreadable || proof == FeedProof::cannotSpeak
        || ((proof == FeedProof::failed || proof == FeedProof::elsewhere) && !controlled());
}

// The word of a fault of the feed: its own word for a scheme it cannot
// speak, to a supervisor that knows it.
char feedFaultWord(FeedProof proof)
{
    return proof == FeedProof::cannotSpeak && controlled() ? TrialWords::cannotSpeakWord : TrialWords::feedUnreadWord;
}

// A fault of the update path was said.
bool faultSaid()
{
    return (g_keyProof && (*g_keyProof == KeyProof::noKey || *g_keyProof == KeyProof::refused))
        || (g_feedProof && feedFault(*g_feedProof));
}

// The proof once both its parts are known; a fault goes at once.
void tellProof()
{
    if (!g_keyProof || !g_feedProof || faultSaid())
        return;
    if (*g_keyProof == KeyProof::missing)
        sendWord(TrialWords::nothingKeptWord);
    else if (*g_keyProof == KeyProof::untried || *g_feedProof == FeedProof::untried)
        sendWord(controlled() ? TrialWords::untriedWord : TrialWords::keyOnlyWord);
    else if (*g_feedProof == FeedProof::read)
        sendWord(TrialWords::provedWord);
    else if (*g_feedProof == FeedProof::elsewhere)
        // Only a supervisor that reads the feed itself hears of it (a fault
        // to an earlier one).
        sendWord(TrialWords::feedElsewhereWord);
    else
        // Out of reach where the previous build read it, or not read at all:
        // a supervisor that reads the feed itself decides.
        sendWord(controlled() ? TrialWords::feedFailedWord : TrialWords::keyOnlyWord);
    tellChecked();
}

} // namespace

namespace Program {

bool proofSaid()
{
    return g_keyProof && g_feedProof && !faultSaid();
}

void feedAsked()
{
    if (g_whenFeedAsked.context && g_whenFeedAsked.action)
        g_whenFeedAsked.action();
}

// Its event loop says that it runs every heartbeatMs, from its first pass
// on: a silence while it waits for the service or the feed is a hang, and a
// stop that finds it answering is none of its doing.
void startHeartbeat()
{
    static std::atomic_bool beating = false;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || beating.exchange(true))
        return;
    QMetaObject::invokeMethod(
        application,
        [application] {
            if (!onTrial())
                return;
            sendWord(TrialWords::heartbeatWord);
            auto *heartbeat = new QTimer(application);
            QObject::connect(heartbeat, &QTimer::timeout, heartbeat, [heartbeat] {
                if (onTrial())
                    sendWord(TrialWords::heartbeatWord);
                else
                    heartbeat->deleteLater();
            });
            heartbeat->start(TrialWords::heartbeatMs);
        },
        Qt::QueuedConnection);
}

} // namespace Program

void keyChecked(KeyProof proof)
{
    if (g_keyProof)
        return;
    g_keyProof = proof;
    if (proof == KeyProof::noKey)
        sendWord(TrialWords::noKeyWord);
    else if (proof == KeyProof::refused)
        sendWord(TrialWords::keyRefusedWord);
    tellProof();
}

void feedChecked(FeedProof proof)
{
    if (g_feedProof)
        return;
    g_feedProof = proof;
    if (feedFault(proof))
        sendWord(feedFaultWord(proof));
    tellProof();
}

void whenFeedAsked(QObject *context, std::function<void()> action)
{
    if (!onTrial() || !controlled())
        return;
    g_whenFeedAsked = {QPointer<QObject>(context), std::move(action)};
    listenToSupervisor();
}

void feedRetried(FeedProof proof)
{
    if (!onTrial() || !controlled() || faultSaid())
        return;
    switch (proof) {
    case FeedProof::read:
        sendWord(TrialWords::provedWord);
        break;
    case FeedProof::outOfReach:
    case FeedProof::failed:
        sendWord(TrialWords::feedFailedWord);
        break;
    case FeedProof::elsewhere:
        sendWord(TrialWords::feedElsewhereWord);
        break;
    case FeedProof::untried:
    case FeedProof::unreadable:
    case FeedProof::cannotSpeak:
        sendWord(feedFaultWord(proof));
        break;
    }
}

} // namespace UpdateRelaunch
