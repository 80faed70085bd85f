#pragma once

#include <QtGlobal>

// The words a new build on trial and its supervisor say on the socket
// between them (UpdateRelaunch), one byte each. From the program: its launch
// has ended; its updater's first check has ended; its event loop still runs
// some time after both; the customer asked it to quit before it was accepted
// (said only then: the desktop closed its window, or the session ends); it
// waits for the customer (a keyring's prompt) and no longer does; it waits
// for the service and no longer does; its event loop runs (said every
// heartbeatMs while it waits for the service); what its updater's first
// check proved of its update path (said before that check's end), each word
// with one meaning:
//   P  the feed read and the release verified with its own key
//   E  the release verified, the feed out of reach where the previous build
//      read it (said only to a supervisor that makes no control read)
//   U  the release verified, the feed not read: whose fault that is, the
//      supervisor's own read of the feed, made once it hears this word,
//      decides (said only to a supervisor that makes one,
//      WALLET_RELAUNCH_CONTROL)
//   O  the release verified, the feed not read at an address other than the
//      one the previous build read: the build's fault when the supervisor
//      reads its own; nothing proved when it cannot (nothing vouches for the
//      other address then). Said only to such a supervisor too (F to an
//      earlier one)
//   T  nothing tried: the bundle's folder keeps the copy from updating there
//      (said only to such a supervisor too; E to an earlier one). It counts
//      only when the supervisor's own check of that folder agrees (the build
//      is then never put in place: it tried nothing); a folder it finds clean
//      makes the refusal the build's fault
//   N, K, F  a fault of its own: no release key, a key that does not verify
//      the release it was installed from, a feed it can never read (an
//      address that is not https), or any feed it did not read under a
//      supervisor that makes no control read
//   M  nothing proved: the release it was installed from is no longer kept.
//      It counts only when the supervisor finds that release gone or changed
//      too; one it finds whole makes the word the build's fault
// D: its display connection was closed under it. From the supervisor: it has
// accepted the program.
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

// How often the event loop of a program that waits for the service says it
// runs.
inline constexpr int heartbeatMs = 1000;

// One word on the socket; nothing when the other end is gone (no SIGPIPE).
void send(int socket, char word);

// Why a trial proved nothing (and failed nothing): the release the build
// was installed from is no longer kept (M, the supervisor finding it so
// too), or the build read its feed elsewhere and the previous build could
// read no feed to vouch for that address (O, the control read failed).
enum class Unproved { no, nothingKept, unvouched };

// What the supervisor has heard from the program on trial.
struct Heard {
    bool listening = true; // the socket is open
    bool launched = false; // its launch has ended
    bool checked = false;  // its updater's first check has ended
    bool running = false;  // its event loop said so after both, its update path proved
    bool runningSaid = false; // ...said so, maybe before the proof was decided
    bool quitAsked = false;   // the customer asked it to quit
    bool quitExcused = false; // ...while it waited for the service or the customer, or after its launch during its first check
    char fault = 0;        // the fault of its update path: a word it said (noKeyWord, keyRefusedWord,
                           // feedUnreadWord), feedUnreadWord for a feed the control read found, or a word
                           // the supervisor's own check found untrue (untriedWord, nothingKeptWord)
    bool proved = false;   // its update path was proved (provedWord, keyOnlyWord, untriedWord the
                           // supervisor agreed with, or feedFailedWord and the control read failed too)
    bool untried = false;  // ...as far as it could be: untriedWord the supervisor agreed with (never put in place)
    bool feedFailed = false;  // it verified its key but did not read the feed: the control read decides
    bool feedElsewhere = false; // ...at an address other than the previous build's
    bool untriedSaid = false; // it said untriedWord: the supervisor's check of the folder decides
    bool missingSaid = false; // it said nothingKeptWord: the supervisor's check of the kept release decides
    Unproved unproved = Unproved::no;
    bool displayClosed = false; // its display connection was closed under it
    bool waiting = false;  // it waits for the customer
    bool serviceWaiting = false; // it waits for the service
    qint64 excusedSince = 0; // since when it has waited for either
    qint64 excusedMs = 0;  // the waits for either that have ended
    qint64 lastHeard = 0;  // when its last word came (monotonic)
};

// Reads the words waiting on the socket without waiting; stops listening
// once it is closed.
void read(int socket, Heard &heard);
// The supervisor's control read decided a feedFailedWord: the feed was out
// of reach for it too (the key alone proves the path), or it read the feed
// (the failure is the program's own). After a feedElsewhereWord, a control
// read that fails proves nothing (Unproved::unvouched).
void controlDecided(Heard &heard, bool controlRead);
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

// The time the program has waited for the customer or the service (its
// supervisor's control read too) so far: time that does not count against
// its limits.
qint64 waitedSoFar(const Heard &heard);
// It waits for any of them now.
bool excused(const Heard &heard);

} // namespace TrialWords
