// The supervisor's control read of the feed (FeedControl.h).
#include "update/trial/FeedControl.h"

#include "update/bundle/UpdateFeed.h"
#include "update/trial/UpdateNetwork.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace FeedControl {

namespace {

// Called by read() once its QCoreApplication exists and before the network is made; null means
// there is nothing to call.
void (*g_beforeRead)() = nullptr;

constexpr int notReadStatus = 1;

// The bound counts a pause for every try, one more than read() makes, since none comes before the
// first.
static_assert(limitMs > UpdateNetwork::feedTries * (tryLimitMs + UpdateNetwork::feedRetryMs),
              "the supervisor waits for every try");

// One try: whether it read the feed, the release on trial in it as its key
// verified it.
bool readOnce(QNetworkAccessManager &network, const QUrl &url, const QString &build, const QByteArray &signature)
{
    QNetworkReply *reply = network.get(UpdateNetwork::request(url));
    const std::unique_ptr<QNetworkReply> owned(reply);
    QByteArray body;
    bool tooLong = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->readAll();
        if (body.size() > UpdateFeed::maxFeedSize) {
            tooLong = true;
            reply->abort();
        }
    });
    // Queued, so that a finish signalled before exec() runs still ends the loop: a direct quit()
    // at that point would be lost.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // With the reply as its context, the timer dies with it and cannot abort a reply already
    // freed.
    QTimer::singleShot(tryLimitMs, reply, &QNetworkReply::abort);
    loop.exec();
    if (tooLong || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return false;
    body += reply->readAll();
    const auto items = UpdateFeed::parse(body);
    if (!items)
        return false;
    for (const UpdateItem &item : *items) {
        // Only an item of this build with a different signature fails the try; a feed that does
        // not list the build passes.
        if (item.build == build && item.signature != signature)
            return false;
    }
    return true;
}

} // namespace

int read(const QString &feed, const QString &build, const QByteArray &signature)
{
    // QCoreApplication keeps references to argc and argv, so they are declared first and outlive
    // it. readOnce() needs the application for its event loop.
    int argc = 1;
    char name[] = "velmorrant-wallet";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    if (g_beforeRead)
        g_beforeRead();
    const QUrl url(feed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s)
        return notReadStatus;
    const auto network = UpdateNetwork::network();
    for (int tried = 0; tried < UpdateNetwork::feedTries; ++tried) {
        // Pauses come between tries only.
        if (tried > 0)
            QThread::msleep(UpdateNetwork::feedRetryMs);
        if (readOnce(*network, url, build, signature))
            return readStatus;
    }
    return notReadStatus;
}

void setBeforeRead(void (*setup)())
{
    g_beforeRead = setup;
}

} // namespace FeedControl
