// Saying and hearing the trial's words (TrialWords.h).
#include "update/trial/TrialWords.h"

#include "update/trial/RelaunchProcess.h"

#include <cerrno>
#include <utility>

#include <sys/socket.h>

namespace TrialWords {

using UpdateRelaunch::Process::monotonicMs;

namespace {

using Step = FeedQuestion::Step;

// Its update path proved by what it said or what the supervisor found: its
// running word, said before, counts now.
void provedNow(Heard &heard)
{
    heard.proved = true;
    heard.running = heard.runningSaid;
}

// Keeps the time excused (the customer's, the service's, the network's)
// whenever a change starts or ends it.
class ExcusedWatch
{
public:
    explicit ExcusedWatch(Heard &heard)
        : m_heard(heard)
        , m_was(excused(heard))
        , m_launchWas(excused(heard, false))
    {
    }
    ~ExcusedWatch()
    {
        follow(m_was, excused(m_heard), m_heard.excusedSince, m_heard.excusedMs);
        follow(m_launchWas, excused(m_heard, false), m_heard.launchExcusedSince, m_heard.launchExcusedMs);
    }
    ExcusedWatch(const ExcusedWatch &) = delete;
    ExcusedWatch &operator=(const ExcusedWatch &) = delete;

private:
    static void follow(bool was, bool is, qint64 &since, qint64 &total)
    {
        if (!was && is)
            since = monotonicMs();
        else if (was && !is)
            total += monotonicMs() - since;
    }

    Heard &m_heard;
    bool m_was;
    bool m_launchWas;
};

// The program's read of its feed failed (after the first check, or after
// an ask): a control read tells what next.
void feedFailed(Heard &heard, bool elsewhere)
{
    FeedQuestion &feed = heard.feed;
    // A build that read its feed once has proved it.
    if (heard.fault || heard.proved || (feed.step != Step::none && feed.step != Step::asked))
        return;
    feed.failedVouched = feed.step == Step::asked && feed.vouched;
    feed.vouched = false;
    feed.elsewhere = elsewhere;
    feed.step = Step::control;
}

// An answer to an ask that went unanswered in time (its read began before
// the ask now awaited): it proves, as any read of its own, but a failure it
// says is not of the read now awaited, which the program did not begin
// (it ignores an ask while it reads), so the supervisor asks again. True
// when the word is consumed so.
bool lateAnswer(Heard &heard, char word)
{
    FeedQuestion &feed = heard.feed;
    const bool answer = word == provedWord || word == feedFailedWord || word == feedElsewhereWord || word == keyOnlyWord;
    if (!answer || feed.unanswered <= 0)
        return false;
    --feed.unanswered;
    if (word == provedWord)
        return false;
    feed.askAgain = feed.step == Step::asked;
    return true;
}

// The words waiting on the socket, without waiting: how many came into
// words; none when none waits or the socket is closed (listening no more).
ssize_t receive(int socket, Heard &heard, char *words, size_t size)
{
    while (heard.listening) {
        const ssize_t got = ::recv(socket, words, size, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (got <= 0) {
            heard.listening = false;
            return 0;
        }
        return got;
    }
    return 0;
}

// Its launch has ended, its first check has ended, its event loop still
// runs after both (heard once its update path is proved or being decided).
bool hearLaunch(Heard &heard, char word)
{
    if (word == launchedWord) {
        heard.launched = true;
    } else if (word == checkedWord) {
        heard.checked = true;
    } else if (word != runningWord) {
        return false;
    } else if (heard.launched && heard.checked && (heard.proved || feedOpen(heard) || heard.untriedSaid)) {
        heard.runningSaid = true;
        heard.running = heard.proved;
    }
    return true;
}

// The customer's quit (the program says it only then), and its display
// connection closed under it.
bool hearQuit(Heard &heard, char word)
{
    if (word == quitWord) {
        if (heard.quitAsked)
            return true;
        heard.quitAsked = true;
        // Nothing usable ran before its launch ended, unless it
        // waited for the service, the feed or the customer (a
        // keyring's prompt cancelled); after its launch, the wait
        // for its first check is the service's too.
        heard.quitExcused = heard.serviceWaiting || heard.waiting || feedOpen(heard)
            || (heard.launched && !heard.checked);
    } else if (word == displayClosedWord) {
        heard.displayClosed = true;
    } else {
        return false;
    }
    return true;
}

// What its reads proved of its update path, short of a fault.
bool hearProof(Heard &heard, char word)
{
    if (word == provedWord) {
        // Its own read of the feed, after the first check or asked.
        heard.feed.step = Step::none;
        if (!heard.fault)
            provedNow(heard);
    } else if (word == keyOnlyWord) {
        // The feed out of reach, said to a supervisor that makes no
        // control read: this one makes them, and takes no excuse.
        feedFailed(heard, false);
    } else if (word == untriedWord) {
        heard.untriedSaid = !heard.fault;
    } else if (word == feedFailedWord || word == feedElsewhereWord) {
        feedFailed(heard, word == feedElsewhereWord);
    } else if (word == nothingKeptWord) {
        heard.missingSaid = true;
    } else {
        return false;
    }
    return true;
}

// A fault of its update path it said itself: the first one counts.
bool hearFault(Heard &heard, char word)
{
    if (word != noKeyWord && word != keyRefusedWord && word != feedUnreadWord && word != cannotSpeakWord)
        return false;
    if (!heard.fault)
        heard.fault = word;
    heard.proved = false;
    heard.running = false;
    heard.feed.step = Step::none;
    return true;
}

// Its waits for the customer and the service, and its event loop's beat.
bool hearWaits(Heard &heard, char word)
{
    if (word == waitingWord || word == waitedWord)
        heard.waiting = word == waitingWord;
    else if (word == serviceWord || word == servedWord)
        heard.serviceWaiting = word == serviceWord;
    else if (word == heartbeatWord)
        heard.beating = true;
    else
        return false;
    return true;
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
    char words[16];
    ssize_t got = 0;
    while ((got = receive(socket, heard, words, sizeof words)) > 0) {
        heard.lastHeard = monotonicMs();
        for (ssize_t i = 0; i < got; ++i) {
            const ExcusedWatch watch(heard);
            const char word = words[i];
            if (lateAnswer(heard, word))
                continue;
            // Each word is of one group: the first step that takes it is the
            // only one that acts on it.
            (void)(hearLaunch(heard, word) || hearQuit(heard, word) || hearProof(heard, word) || hearFault(heard, word)
                   || hearWaits(heard, word));
        }
    }
}

bool feedOpen(const Heard &heard)
{
    return heard.feed.step != Step::none;
}

bool controlDue(const Heard &heard)
{
    return heard.feed.step == Step::control;
}

FeedQuestion::Step controlDecided(Heard &heard, bool controlRead)
{
    FeedQuestion &feed = heard.feed;
    if (feed.step != Step::control)
        return feed.step;
    const ExcusedWatch watch(heard);
    ++feed.controls;
    if (heard.fault) {
        feed.step = Step::none;
    } else if (controlRead && feed.failedVouched) {
        // Read before its read began and after it failed: the network let
        // it read the feed at that moment.
        heard.fault = feedUnreadWord;
        feed.step = Step::none;
    } else if (controlRead) {
        feed.vouched = true;
        feed.step = Step::asked;
    } else {
        // Out of reach for the previous build too: nothing decided.
        feed.vouched = false;
        feed.step = feed.controls >= feedRounds ? Step::open : Step::later;
    }
    feed.failedVouched = false;
    return feed.step;
}

void askedAgain(Heard &heard)
{
    if (heard.feed.step == Step::later)
        heard.feed.step = Step::asked;
}

void askUnanswered(Heard &heard)
{
    if (heard.feed.step != Step::asked)
        return;
    ++heard.feed.unanswered;
    feedFailed(heard, heard.feed.elsewhere);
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
    provedNow(heard);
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

bool excused(const Heard &heard, bool feedToo)
{
    return heard.waiting || heard.serviceWaiting || (feedToo && feedOpen(heard));
}

qint64 waitedSoFar(const Heard &heard, bool feedToo)
{
    if (!feedToo)
        return heard.launchExcusedMs + (excused(heard, false) ? monotonicMs() - heard.launchExcusedSince : 0);
    return heard.excusedMs + (excused(heard) ? monotonicMs() - heard.excusedSince : 0);
}

} // namespace TrialWords
