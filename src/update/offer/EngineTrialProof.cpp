// The proof a build on trial makes in its engine (BundleUpdateEngine.h): its key, its feed, its reading again.
#include "update/offer/BundleUpdateEngine.h"

#include "update/bundle/ReleaseArchive.h"
#include "update/bundle/UpdateFeed.h"
#include "update/trial/RelaunchProcess.h"
#include "update/trial/UpdateNetwork.h"
#include "update/trial/UpdateRelaunch.h"

#include "platform/ServiceWait.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// On the worker: what the key says of the archive kept at path. An archive
// changed since it was kept is not the release the key is proved by: as
// good as gone. One kept without its SHA-256 (an earlier installer kept
// none) is still proved by the key; as nothing tells a changed archive from
// a release the key refuses then, a refusal counts as nothing kept.
UpdateRelaunch::KeyProof keyProof(const ReleaseArchive::Archive &archive, const QString &path, const QByteArray &digest,
                                  const QByteArray &signature, const QByteArray &key)
{
    using UpdateRelaunch::KeyProof;
    namespace Process = UpdateRelaunch::Process;
    if (!digest.isEmpty() && Process::fileDigest(path) != digest)
        return KeyProof::missing;
    QString error;
    if (ReleaseArchive::verify(archive, signature, key, &error))
        return KeyProof::verified;
    return digest.isEmpty() ? KeyProof::missing : KeyProof::refused;
}

} // namespace

void BundleUpdateEngine::proveKey()
{
    using UpdateRelaunch::KeyProof;
    namespace Process = UpdateRelaunch::Process;
    const QString folder = Process::keptReleaseFolder(m_settings.cacheFolder);
    const QString path = Process::keptArchive(folder, m_settings.build);
    const QByteArray signature = Process::keptSignatureBytes(folder, m_settings.build);
    QFile feedFile(Process::keptFeed(folder, m_settings.build));
    if (feedFile.open(QIODevice::ReadOnly))
        m_keptFeed = QString::fromUtf8(feedFile.readAll());
    QFile digestFile(Process::keptDigest(folder, m_settings.build));
    const QByteArray digest = digestFile.open(QIODevice::ReadOnly) ? digestFile.readAll() : QByteArray();
    ReleaseArchive::Archive archive(path);
    // Nothing kept (the cache was cleared): nothing proved, nothing failed.
    if (!archive.isOpen() || signature.isEmpty() || m_keptFeed.isEmpty()) {
        m_keptFeed.clear();
        UpdateRelaunch::keyChecked(KeyProof::missing);
        return;
    }
    m_provingKey = true;
    auto *proving = new QFutureWatcher<KeyProof>(this);
    connect(proving, &QFutureWatcher<KeyProof>::finished, this, [this, proving] {
        UpdateRelaunch::keyChecked(proving->result());
        proving->deleteLater();
        m_provingKey = false;
        // The first check ends only now: its proof is part of it.
        if (auto then = std::exchange(m_afterKeyProof, nullptr))
            then();
    });
    proving->setFuture(QtConcurrent::run([archive = std::make_shared<ReleaseArchive::Archive>(std::move(archive)), path,
                                          digest, signature, key = m_key] {
        return keyProof(*archive, path, digest, signature, key);
    }));
}

void BundleUpdateEngine::feedProved(UpdateRelaunch::FeedProof proof)
{
    if (!std::exchange(m_provingFeed, false))
        return;
    m_retryWait.reset();
    UpdateRelaunch::feedChecked(proof);
}

void BundleUpdateEngine::readFeedAgain()
{
    if (!UpdateRelaunch::onTrial() || m_rereading)
        return;
    m_rereading = true;
    m_rereadTries = 0;
    rereadFeed();
}

void BundleUpdateEngine::rereadFeed()
{
    using UpdateRelaunch::FeedProof;
    const QString feed = m_driver.feedAddress();
    const QUrl url(feed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s) {
        rereadEnded(FeedProof::unreadable);
        return;
    }
    if (!speaks(feed)) {
        rereadEnded(FeedProof::cannotSpeak);
        return;
    }
    // As the first check reads it: the same network and request, its time
    // the service's, a minute at most.
    QNetworkReply *reply = m_network->get(UpdateNetwork::request(url));
    auto waiting = std::make_shared<std::optional<ServiceWait::Scope>>(std::in_place);
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, body] {
        *body += reply->readAll();
        if (body->size() > UpdateFeed::maxFeedSize)
            reply->abort();
    });
    QTimer::singleShot(requestLimitMs, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, waiting] {
        waiting->reset();
        reply->deleteLater();
        rereadArrived(reply, *body);
    });
}

void BundleUpdateEngine::rereadArrived(QNetworkReply *reply, QByteArray &body)
{
    using UpdateRelaunch::FeedProof;
    bool read = refusal(reply).isEmpty() && body.size() <= UpdateFeed::maxFeedSize;
    if (read) {
        body += reply->readAll();
        read = UpdateFeed::parse(body).has_value();
    }
    if (read) {
        rereadEnded(FeedProof::read);
        return;
    }
    // Tried again as at the first check: a moment's failure is not held
    // against it.
    if (++m_rereadTries < UpdateNetwork::feedTries) {
        QTimer::singleShot(UpdateNetwork::feedRetryMs, this,
                           [this, pause = std::make_shared<ServiceWait::Scope>()] { rereadFeed(); });
        return;
    }
    rereadEnded(!readsKeptFeed() ? FeedProof::elsewhere : outOfReach(reply) ? FeedProof::outOfReach : FeedProof::failed);
}

void BundleUpdateEngine::rereadEnded(UpdateRelaunch::FeedProof proof)
{
    m_rereading = false;
    UpdateRelaunch::feedRetried(proof);
}
