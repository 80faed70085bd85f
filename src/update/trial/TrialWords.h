// The trial's words: one byte each between the build on trial and its supervisor.
#pragma once

#include <QtGlobal>

// The words a new build on trial and its supervisor say on the socket
// between them (UpdateRelaunch), one byte each. From the program: its launch
// has ended; its updater's first check has ended; its event loop still runs
// some time after both; the customer asked it to quit before it was accepted
// (said only then: the desktop closed its window, or the session ends); it
// waits for the customer (a keyring's prompt) and no longer does; it waits
// for the service and no longer does; its event loop runs (said every
// heartbeatMs from the start of its event loop on trial, so that a stop
// tells a build that answers from one that hangs); what its
// updater's first check proved of its update path (said before that check's
// end), each word with one meaning:
//   P  the feed read and the release verified with its own key
//   E  the release verified, the feed out of reach where the previous build
//      read it (said only to a supervisor that makes no control read; one
//      that makes them takes it as U: no build is accepted on an excuse)
//   U  the release verified, the feed not read: nothing is decided by it.
//      The supervisor reads the feed itself, and asks the program to read
//      it again (G): only a read of the program's begun after one of the
//      supervisor's that read the feed, failed, and followed by another of
//      the supervisor's that reads it, is the program's fault; a read of its
//      own proves it (P). Said only to a supervisor that makes control reads
//      (WALLET_RELAUNCH_CONTROL), after each failed read it was asked for too
//   O  the same, at an address other than the one the previous build read
//      (said only to such a supervisor too; F to an earlier one)
//   T  nothing tried: the bundle's folder keeps the copy from updating there
//      (said only to such a supervisor too; E to an earlier one). It counts
//      only when the supervisor's own check of that folder agrees (the build
//      is then never put in place: it tried nothing); a folder it finds clean
//      makes the refusal the build's fault
//   B  a fault it sees in itself, whatever the network: its own network
//      stack cannot speak the feed's scheme (no TLS backend). Said only to
//      such a supervisor too; F to an earlier one
//   N, K, F  a fault of its own: no release key, a key that does not verify
//      the release it was installed from, a feed it can never read (an
//      address that is not https), or any feed it did not read under a
//      supervisor that makes no control read
//   M  nothing proved: the release it was installed from is no longer kept.
//      It counts only when the supervisor finds that release gone or changed
//      too; one it finds whole makes the word the build's fault
// D: its display connection was closed under it. From the supervisor: it has
// accepted the program (A, the last word); read the feed again (G).
// No release has shipped yet; from the first one on, every word keeps its
// meaning for the supervisors of earlier releases (a new build is always
// judged by the build it replaces).
namespace TrialWords {

inline constexpr char launchedWord = 'L';
inline constexpr char runningWord = 'R';
inline constexpr char quitWord = 'Q';
inline constexpr char waitingWord = 'W';
inline constexpr char waitedWord = 'w';
inline constexpr char acceptedWord = 'A';
inline constexpr char checkedWord = 'C';
inline constexpr char serviceWord = 'S';
inline constexpr char servedWord = 's';
inline constexpr char heartbeatWord = 'H';
inline constexpr char provedWord = 'P';
inline constexpr char keyOnlyWord = 'E';
inline constexpr char noKeyWord = 'N';
inline constexpr char keyRefusedWord = 'K';
inline constexpr char feedUnreadWord = 'F';
inline constexpr char feedFailedWord = 'U';
inline constexpr char feedElsewhereWord = 'O';
inline constexpr char untriedWord = 'T';
inline constexpr char displayClosedWord = 'D';
inline constexpr char nothingKeptWord = 'M';
inline constexpr char cannotSpeakWord = 'B';
inline constexpr char readAgainWord = 'G';

// How often the event loop of a program on trial says it runs.
inline constexpr int heartbeatMs = 1000;

// One word on the socket; nothing when the other end is gone (no SIGPIPE).
void send(int socket, char word);

// Why a trial proved nothing (and failed nothing): the release the build
// was installed from is no longer kept (M, the supervisor finding it so
// too).
enum class Unproved { no, nothingKept };

// Control reads (the supervisor's own reads of the feed) made in one start
// of a trial for a feed the program did not read: past them, while neither
// reads it, the question stays open for the next start.
inline constexpr int feedRounds = 3;

// A feed the program did not read (U, O), judged at one moment: its failure
// is its own only when it lies between two control reads that read the
// feed, the first before its read began (it was asked, G, right after that
// read); a read of its own proves it (P). A control read that does not read
// the feed decides nothing: the program is asked again after a pause, and
// after feedRounds control reads that read nothing the question stays open.
struct FeedQuestion {
    enum class Step {
        none,    // nothing to decide: it read its feed, or has said nothing of it
        control, // its read failed: a control read tells what next
        asked,   // it was asked to read again (G): its answer is awaited
        later,   // neither read: it is asked again after a pause
        open,    // neither read in this start's rounds: open for the next start
    };
    Step step = Step::none;
    bool elsewhere = false; // its last failure was at another address than the previous build read
    bool vouched = false;   // it was asked (G) right after a control read that read the feed
    bool failedVouched = false; // its last failure was of a read begun then
    int controls = 0;       // control reads decided in this start
    // Asks it did not answer in time, whose answers may still come (words
    // carry no count): such an answer, of a read begun before the ask now
    // awaited, proves it (P) but never counts as a failure; the program,
    // busy with that read, let the later ask pass, and is asked again.
    int unanswered = 0;
    bool askAgain = false;  // ...so: the ask awaited is to be made again now
};

// What the supervisor has heard from the program on trial.
struct Heard {
    bool listening = true; // the socket is open
    bool launched = false; // its launch has ended
    bool checked = false;  // its updater's first check has ended
    bool running = false;  // its event loop said so after both, its update path proved
    bool runningSaid = false; // ...said so, maybe before the proof was decided
    bool quitAsked = false;   // the customer asked it to quit
    bool quitExcused = false; // ...while it waited for the service, the feed or the customer, or after its launch
                              // during its first check
    char fault = 0;        // the fault of its update path: a word it said (noKeyWord, keyRefusedWord,
                           // feedUnreadWord, cannotSpeakWord), feedUnreadWord for a feed it failed to read between
                           // two control reads that read it, or a word the supervisor's own check found untrue
                           // (untriedWord, nothingKeptWord)
    bool proved = false;   // its update path was proved (provedWord, or untriedWord the supervisor agreed with)
    bool untried = false;  // ...as far as it could be: untriedWord the supervisor agreed with (never put in place)
    FeedQuestion feed;     // a feed it did not read, until it is decided
    bool untriedSaid = false; // it said untriedWord: the supervisor's check of the folder decides
    bool missingSaid = false; // it said nothingKeptWord: the supervisor's check of the kept release decides
    Unproved unproved = Unproved::no;
    bool displayClosed = false; // its display connection was closed under it
    bool waiting = false;  // it waits for the customer
    bool serviceWaiting = false; // it waits for the service
    qint64 excusedSince = 0; // since when it has waited for any of them, or for the feed (feedOpen)
    qint64 excusedMs = 0;  // the waits for any that have ended
    qint64 launchExcusedSince = 0; // the same for the customer or the service alone: what a launch waits for
    qint64 launchExcusedMs = 0;
    qint64 lastHeard = 0;  // when its last word came (monotonic)
    bool beating = false;  // its event loop has said that it runs (heartbeatWord): lastHeard tells whether it answers
};

// Reads the words waiting on the socket without waiting; stops listening
// once it is closed.
void read(int socket, Heard &heard);
// A feed the program did not read is still undecided (its time is the
// network's).
bool feedOpen(const Heard &heard);
// A control read is due: the program's read failed and nothing has read
// since.
bool controlDue(const Heard &heard);
// The supervisor's control read decided (controlRead: it read the feed): a
// read of the program's that failed between this read and the one before is
// its own fault (feedUnreadWord); otherwise the program is to be asked to
// read again, now (Step::asked) after a read, after a pause (Step::later)
// after none, or, past feedRounds, the question stays open (Step::open).
// Returns the step it leaves.
FeedQuestion::Step controlDecided(Heard &heard, bool controlRead);
// The supervisor asks the program to read again after a pause (Step::later).
void askedAgain(Heard &heard);
// The program did not answer the supervisor's ask in time: as a read that
// failed (its answer, should it come later, is told apart: FeedQuestion).
void askUnanswered(Heard &heard);
// The supervisor checked the bundle's folder after an untriedWord: one that
// keeps the copy from updating there (shared with others, other files in
// it) proves the path as far as it can be tried (untried: the build is not
// put in place, whatever the folder is by then); a clean one makes the
// refusal the program's fault.
void folderChecked(Heard &heard, bool folderRefused);
// The supervisor checked the release kept for the trial after a
// nothingKeptWord: gone or changed, nothing is proved (Unproved::nothingKept);
// whole, the word is the program's fault.
void keptChecked(Heard &heard, bool keptWhole);

// The time the program has waited for the customer, the service or the
// feed so far: time that does not count against its limits. The end of its
// launch never waits for the feed (its own reads of it are the service's
// time): for that limit (feedToo false) only the customer's and the
// service's time counts, and an open question of its feed does not hold off
// a launch that never ends.
qint64 waitedSoFar(const Heard &heard, bool feedToo = true);
// It waits for any of them now.
bool excused(const Heard &heard, bool feedToo = true);

} // namespace TrialWords
