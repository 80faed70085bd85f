// The supervisor's child processes: a stop passed on, a child waited for or killed, the helpers it forks.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// The processes of the trial's supervisor (RelaunchSupervisor.cpp): the
// program on trial, to which a stop asked of the supervisor goes on; the
// waits for a child's end and its kill; and its helper children, which end
// with it: the one that answers further launches while it finishes a verdict,
// and its control read of the feed (FeedControl). Only the supervisor's files
// include this.
namespace RelaunchSupervisor {

// The wait status of a program that exited with code.
constexpr int exitedWith(int code)
{
    return (code & 0xff) << 8;
}

// The wait status of a program ended by signal.
constexpr int endedBy(int signal)
{
    return signal & 0x7f;
}

// The program on trial is child: a stop asked of the supervisor (SIGTERM,
// SIGINT, SIGHUP) goes on to it, and its end wakes poll().
void watchProgram(pid_t child);
// Whether the supervisor was asked to stop.
bool stopAsked();

// Waits for child's end, msLimit at most (-1: no limit); its status, or none.
std::optional<int> waitFor(pid_t child, int msLimit = -1);
// Kills child and waits for its end, a while at most: its status (as a kill's
// when it does not end in time).
int killNow(pid_t child);

// Whether this process holds the instance lock on the descriptor handed
// down (flock on the same open file takes nothing from anyone).
bool holdsInstanceLock();
// Once the program on trial has ended, a further launch waits for the lock
// in a helper child, while the supervisor finishes its verdict.
void holdLaunches();
// The launches are answered by the program from now on (it runs in this
// process, or none runs).
void stopHoldingLaunches();

// Starts the control read of feed (FeedControl::read) in a helper child that
// holds nothing of the trial's (channel: the socket to the program): its pid,
// or what fork() gave.
pid_t startControlRead(int channel, const QString &feed, const QString &build, const QByteArray &signature);
// The control read has ended by itself (its status taken).
void controlEnded();
// Ends a control read that still runs: its answer no longer counts.
void endControl();

} // namespace RelaunchSupervisor
