#pragma once

#include <QtGlobal>

// The words a new build on trial and its supervisor say on the socket
// between them (UpdateRelaunch), one byte each. From the program: its launch
// has ended; its event loop still runs some time later; the customer asked
// it to quit before its launch ended; it waits for the customer (a keyring's
// prompt) and no longer does. From the supervisor: it has accepted the
// program.
namespace TrialWords {

inline constexpr char launchedWord = 'L';
inline constexpr char runningWord = 'R';
inline constexpr char quitWord = 'Q';
inline constexpr char waitingWord = 'W';
inline constexpr char waitedWord = 'w';
inline constexpr char acceptedWord = 'A';

// One word on the socket; nothing when the other end is gone (no SIGPIPE).
void send(int socket, char word);

// What the supervisor has heard from the program on trial.
struct Heard {
    bool listening = true; // the socket is open
    bool launched = false; // its launch has ended
    bool running = false;  // its event loop said so after its launch
    bool quitAsked = false;
    bool waiting = false;  // it waits for the customer
    qint64 waitingSince = 0;
    qint64 waitedMs = 0;   // the waits for the customer that have ended
};

// Reads the words waiting on the socket without waiting; stops listening
// once it is closed.
void read(int socket, Heard &heard);

// The time the program has waited for the customer so far.
qint64 waitedSoFar(const Heard &heard);

} // namespace TrialWords
