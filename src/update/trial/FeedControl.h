// The trial's control read: the supervisor's own read of the feed.
#pragma once

#include <QByteArray>
#include <QString>

// The supervisor's control read of the feed during a new build's trial
// (RelaunchSupervisor, UpdateRelaunch.h): the previous build, which read
// this feed when it downloaded the release on trial, reads the same address
// with the same network and request as the updater (UpdateNetwork),
// each time a read of the new build's has failed: one that reads the feed
// has the new build asked to read again, and, after a read of the new
// build's asked so that failed, makes that failure the build's own; one
// that reads nothing decides nothing. It tries as the new build did on
// trial (UpdateNetwork::feedTries, feedRetryMs apart): a moment's
// failure (one 503, a connection that broke) does not excuse the new build
// when the feed reads a moment later. What it reads counts only when it is
// the feed: a 200, a feed that reads whole (UpdateFeed::parse), and in it
// the release on trial, if listed, with the signature its own key verified
// at the download (a portal's or a proxy's page is none of that). It runs in
// a child process of the supervisor's, which keeps nothing of Qt.
namespace FeedControl {

// A try may take a minute, as a request of the updater's.
inline constexpr int tryLimitMs = 60'000;
// The supervisor's wait for a control read, start to end: past it the read
// is ended and counts as one that read nothing. Time enough for its tries,
// each as long as the updater's own limit of a request; as long, the wait
// for the new build's read it asked for.
inline constexpr int limitMs = 200'000;

// The exit status of a control read that read the feed, one nothing else
// ends with; any other end (a failure, a crash, the limit) is a feed it
// could not read.
inline constexpr int readStatus = 42;

// Reads feed as the control read of build's trial (signature: the kept
// release's, raw) in this process, which has nothing of Qt yet; returns its
// exit status.
int read(const QString &feed, const QString &build, const QByteArray &signature);

// For tests: called once the control read's application exists, before it
// reads (a test's certificate authority).
void setBeforeRead(void (*setup)());

} // namespace FeedControl
