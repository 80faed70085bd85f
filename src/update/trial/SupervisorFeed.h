// The supervisor's feed question: its control reads of the feed and its asks to the program on trial.
#pragma once

#include "update/trial/TrialWords.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The question of a feed the program on trial did not read, as its
// supervisor (RelaunchSupervisor.cpp) follows it. Only the supervisor's files
// include this.
namespace RelaunchSupervisor {

// The supervisor's control read of the feed (FeedControl), the previous
// build's own, in a child process: started once the program says its read
// failed (TrialWords::feedFailedWord, feedElsewhereWord), which it says
// after its last try. A failure of the program's is its own only when it
// lies between two control reads that read the feed, the program asked to
// read again (TrialWords::readAgainWord) right after the first: judged at
// one moment, a network that comes back or goes between the two reads
// fails nothing. A control read that reads nothing decides nothing: the
// program is asked again after a pause, and after TrialWords::feedRounds
// control reads the question stays open for the next start; a read of the
// program's own proves it at any point.
struct Control {
    enum class State { none, running, read, unread };
    State state = State::none;
    pid_t pid = 0;
    qint64 started = 0;
    // What it reads: the feed address the previous build read, and the
    // signature of the release on trial it verified then (raw).
    QString feed;
    QString build;
    QByteArray signature;
    int roundMs = 0;     // the pause before the program is asked again after a control read that read nothing
    qint64 askAt = 0;    // when it is asked again (0: not planned)
    qint64 askedAt = 0;  // when it was asked last
};

// The trial's program as its supervisor sees it.
struct Watched {
    QString bundle; // the bundle's path (the previous build's)
    int silenceMs = 0; // a silence this long from its event loop is a hang
    pid_t child = 0;
    int channel = -1;
    TrialWords::Heard heard;
    int status = 0; // once it has ended
    Control control;
};

// Follows the question of a feed the program did not read, a pass at a time.
void followFeed(Watched &watched);
// Lets the control read that decides a failure the program said between two
// control reads finish, once the program has ended; ends any other.
void settleControl(Watched &watched);

} // namespace RelaunchSupervisor
