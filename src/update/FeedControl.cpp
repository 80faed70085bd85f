/*
 * Fetches an update feed once, blocking in an event loop of its own, and returns readStatus only
 * for a reply of HTTP 200 that stays within the size and time limits, parses, and does not
 * contradict the signature given for the build. Other outcomes return notReadStatus.
 */
#include "update/FeedControl.h"

#include "update/BundleUpdateEngine.h"
#include "update/UpdateFeed.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace FeedControl {

namespace {

void (*g_beforeRead)() = nullptr;

// A whole read may take a minute, as the updater's.
constexpr int requestLimitMs = 60'000;

constexpr int notReadStatus = 1;

} // namespace

int read(const QString &feed, const QString &build, const QByteArray &signature)
{
    // QCoreApplication keeps references to argc and argv, so both must outlive it; no other
    // application object may exist in the process.
    int argc = 1;
    char name[] = "velmorrant-wallet";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    if (g_beforeRead)
        g_beforeRead();
    const QUrl url(feed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s)
        return notReadStatus;
    const auto network = BundleUpdateEngine::network();
    QNetworkReply *reply = network->get(BundleUpdateEngine::request(url));
    QByteArray body;
    bool tooLong = false;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->readAll();
        if (body.size() > UpdateFeed::maxFeedSize) {
            tooLong = true;
            reply->abort();
        }
    });
    // Queued, so a reply that finishes before exec() still ends the loop. An abort also emits
    // finished, with an error set.
    QObject::connect(reply, &QNetworkReply::finished, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    QTimer::singleShot(requestLimitMs, reply, &QNetworkReply::abort);
    application.exec();
    if (tooLong || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return notReadStatus;
    body += reply->readAll();
    const auto items = UpdateFeed::parse(body);
    if (!items)
        return notReadStatus;
    for (const UpdateItem &item : *items) {
        // A feed without this build passes; one entry with another signature fails the whole read.
        if (item.build == build && item.signature != signature)
            return notReadStatus;
    }
    return readStatus;
}

void setBeforeRead(void (*setup)())
{
    g_beforeRead = setup;
}

} // namespace FeedControl
