// What the program's side of the trial shares between its files: UpdateRelaunch.cpp, TrialProof.cpp, CutTrial.cpp.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// The program's side of the trial (UpdateRelaunch.h) lives in three files:
// the start, the request and the words of the launch (UpdateRelaunch.cpp),
// the proof of the update path it makes by its own reads and its event
// loop's heartbeat (TrialProof.cpp), and the trial cut short or put off
// (CutTrial.cpp). This is what they give each other.
namespace UpdateRelaunch::Program {

// An action to run later on the main thread, while its context lives.
struct Waiting {
    QPointer<QObject> context;
    std::function<void()> action;
};

// UpdateRelaunch.cpp: the socket to the supervisor.
// One word to the supervisor, from any thread; nothing when not on trial.
void sendWord(char word);
// Its supervisor reads the feed itself when this build's read fails, and
// knows the words of that (TrialWords: U, O, T).
bool controlled();
// Listens for the supervisor's words on the main thread's event loop.
void listenToSupervisor();
// The end of the updater's first check goes to the supervisor once the
// proof of the update path has gone before it.
void tellChecked();

// TrialProof.cpp: the proof of the update path.
// Both parts of the proof were said, and no fault of either.
bool proofSaid();
// The supervisor asked this build to read the feed again.
void feedAsked();
// Its event loop says that it runs every heartbeatMs from then on; the
// first call starts it, from any thread.
void startHeartbeat();

// CutTrial.cpp: a trial put off by the supervisor, out of the environment.
void takePutOff();

} // namespace UpdateRelaunch::Program
