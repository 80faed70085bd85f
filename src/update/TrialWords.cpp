#include "update/TrialWords.h"

#include "update/RelaunchProcess.h"

#include <cerrno>
#include <utility>

#include <sys/socket.h>

namespace TrialWords {

using UpdateRelaunch::Process::monotonicMs;

namespace {

// Its update path proved by what the supervisor found: its running word,
// said before, counts now.
void provedBySupervisor(Heard &heard)
{
    heard.proved = true;
    heard.running = heard.runningSaid;
}

} // namespace

void send(int socket, char word)
{
    ssize_t sent = 0;
    do
        sent = ::send(socket, &word, 1, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
}

void read(int socket, Heard &heard)
{
    while (heard.listening) {
        char words[16];
        const ssize_t got = ::recv(socket, words, sizeof words, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            heard.listening = false;
            return;
        }
        const qint64 now = monotonicMs();
        heard.lastHeard = now;
        for (ssize_t i = 0; i < got; ++i) {
            const bool wasExcused = excused(heard);
            if (words[i] == launchedWord)
                heard.launched = true;
            else if (words[i] == checkedWord)
                heard.checked = true;
            else if (words[i] == runningWord && heard.launched && heard.checked
                     && (heard.proved || heard.feedFailed || heard.untriedSaid)) {
                heard.runningSaid = true;
                heard.running = heard.proved;
            }
            else if (words[i] == quitWord && !heard.quitAsked) {
                // The customer's: the program says it only then.
                heard.quitAsked = true;
                // Nothing usable ran before its launch ended, unless it
                // waited for the service or the customer (a keyring's
                // prompt cancelled); after its launch, the wait for its
                // first check is the service's too.
                heard.quitExcused = heard.serviceWaiting || heard.waiting || (heard.launched && !heard.checked);
            } else if (words[i] == provedWord || words[i] == keyOnlyWord) {
                heard.proved = !heard.fault;
            } else if (words[i] == untriedWord) {
                heard.untriedSaid = !heard.fault;
            } else if (words[i] == feedFailedWord || words[i] == feedElsewhereWord) {
                heard.feedFailed = !heard.fault;
                heard.feedElsewhere = words[i] == feedElsewhereWord;
            } else if (words[i] == noKeyWord || words[i] == keyRefusedWord || words[i] == feedUnreadWord) {
                if (!heard.fault)
                    heard.fault = words[i];
                heard.proved = false;
            } else if (words[i] == nothingKeptWord)
                heard.missingSaid = true;
            else if (words[i] == displayClosedWord)
                heard.displayClosed = true;
            else if (words[i] == waitingWord || words[i] == waitedWord)
                heard.waiting = words[i] == waitingWord;
            else if (words[i] == serviceWord || words[i] == servedWord)
                heard.serviceWaiting = words[i] == serviceWord;
            if (!wasExcused && excused(heard))
                heard.excusedSince = now;
            else if (wasExcused && !excused(heard))
                heard.excusedMs += now - heard.excusedSince;
        }
    }
}

void controlDecided(Heard &heard, bool controlRead)
{
    if (!heard.feedFailed)
        return;
    // The wait for the control read ends: its time was the service's.
    const bool wasExcused = excused(heard);
    heard.feedFailed = false;
    if (wasExcused && !excused(heard))
        heard.excusedMs += monotonicMs() - heard.excusedSince;
    if (heard.fault)
        return;
    if (controlRead) {
        heard.fault = feedUnreadWord;
        return;
    }
    // What the previous build could not read says nothing of another
    // address: nothing proved.
    if (heard.feedElsewhere) {
        heard.unproved = Unproved::unvouched;
        return;
    }
    provedBySupervisor(heard);
}

void folderChecked(Heard &heard, bool folderRefused)
{
    if (!std::exchange(heard.untriedSaid, false) || heard.fault)
        return;
    if (!folderRefused) {
        heard.fault = untriedWord;
        return;
    }
    heard.untried = true;
    provedBySupervisor(heard);
}

void keptChecked(Heard &heard, bool keptWhole)
{
    // A fault word wins.
    if (!std::exchange(heard.missingSaid, false) || heard.fault)
        return;
    if (keptWhole)
        heard.fault = nothingKeptWord;
    else
        heard.unproved = Unproved::nothingKept;
}

bool excused(const Heard &heard)
{
    return heard.waiting || heard.serviceWaiting || heard.feedFailed;
}

qint64 waitedSoFar(const Heard &heard)
{
    return heard.excusedMs + (excused(heard) ? monotonicMs() - heard.excusedSince : 0);
}

} // namespace TrialWords
