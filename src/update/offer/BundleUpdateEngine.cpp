// The engine of a bundle (BundleUpdateEngine.h): its cycle (a build on trial's proof: EngineTrialProof.cpp).
#include "update/offer/BundleUpdateEngine.h"

#include "update/bundle/BundleSwap.h"
#include "update/bundle/ReleaseArchive.h"
#include "update/bundle/UpdateBackups.h"
#include "update/bundle/UpdateBundle.h"
#include "update/bundle/UpdateFeed.h"
#include "update/bundle/UpdateFiles.h"
#include "update/trial/RelaunchProcess.h"
#include "update/trial/UpdateRelaunch.h"
#include "update/trial/WalletUpdatePolicy.h"

#include "platform/ServiceWait.h"

#include "buildsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <cerrno>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The install waits this long at most for another copy's clean-up in the
// bundle to end (moments) before it gives up.
constexpr int holderWaitMs = 10'000;

Q_LOGGING_CATEGORY(lcUpdateEngine, "wallet.update", QtInfoMsg)

} // namespace

UpdateDriver::~UpdateDriver() = default;
UpdateEngine::~UpdateEngine() = default;

// Why a finished answer cannot be used (a transport error or a status other
// than 200), or nothing when it can.
QString BundleUpdateEngine::refusal(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return u"HTTP status "_s + reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString();
    return {};
}

// A finished answer that did not come because the feed was out of reach: no
// connection, refused, timed out (or given up), a time-out or a refusal for
// too many requests (408, 429), or a 5xx from the service. Any other answer,
// and a TLS failure, is the reader's to understand (on trial, under a
// supervisor that reads no feed of its own, the build's fault).
bool BundleUpdateEngine::outOfReach(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0)
        return status == 408 || status == 429 || (status >= 500 && status < 600);
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

BundleUpdateEngine::BundleUpdateEngine(UpdateDriver &driver, Settings settings, QObject *parent)
    : QObject(parent)
    , m_driver(driver)
    , m_settings(std::move(settings))
{
}

BundleUpdateEngine::~BundleUpdateEngine()
{
    if (m_preparing) {
        // The unpacking owns files in staging until it ends: it stops at its
        // next entry, and its folder goes.
        m_preparing->disconnect(this);
        m_stopPreparing->store(true);
        m_preparing->waitForFinished();
        UpdateFiles::removeInBackground({m_preparing->result().staging});
        delete std::exchange(m_preparing, nullptr);
        m_staging.clear();
    }
    clearWork();
}

std::unique_ptr<UpdateEngine> BundleUpdateEngine::forRunningBundle(UpdateDriver &driver)
{
    const auto bundle = UpdateBundle::running();
    if (!bundle)
        return nullptr;
    const auto info = UpdateBundle::runningInfo();
    if (!info || UpdateBundle::holderSharedWithOthers(*bundle))
        return nullptr;
    Settings settings;
    settings.bundle = *bundle;
    settings.build = info->build;
    settings.publicKey = WalletUpdatePolicy::buildPublicKey();
    settings.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + u"/com.velmorrant.wallet/Updates"_s;
    settings.skippedBuilds = WalletUpdatePolicy::failedBuilds();
    return forBundle(driver, std::move(settings));
}

std::unique_ptr<UpdateEngine> BundleUpdateEngine::forBundle(UpdateDriver &driver, Settings settings)
{
    // A build on trial runs from a tree that is not yet in place; its
    // bundle's folder belongs to its supervisor until then, and a trial
    // ended meanwhile leaves nothing of a try there.
    if (!UpdateRelaunch::onTrial() && !BundleSwap::canPutInPlace(settings.bundle))
        return nullptr;
    return std::make_unique<BundleUpdateEngine>(driver, std::move(settings));
}

bool BundleUpdateEngine::start(QString *error)
{
    if (m_started)
        return true;
    m_started = true;
    m_network = UpdateNetwork::network().release();
    m_network->setParent(this);
    // What an earlier run left goes first (on a worker thread): staging
    // folders, trees of no use, a half-made backup; but a tree whose trial
    // its supervisor put off stays for a later start. A build on trial does
    // that once it is accepted: until then its supervisor holds the folder.
    // So do the releases kept for trials that no trial here needs now.
    UpdateRelaunch::whenAccepted(this, [bundle = m_settings.bundle, build = m_settings.build, failed = m_settings.skippedBuilds,
                                        putOff = UpdateRelaunch::putOffTree().value_or(QString())] {
        BundleSwap::repair(bundle, putOff);
        UpdateRelaunch::Process::sweepKeptReleases(build, failed);
    });
    // Found by its name in the bundle where it is now: the path its
    // supervisor gave is stale when the bundle was moved during the trial.
    if (const auto putOff = UpdateRelaunch::putOffTree()) {
        const QString name = QFileInfo(*putOff).fileName();
        if (UpdateBundle::isTreeName(name)) {
            if (const auto info = UpdateBundle::read(UpdateBundle::buildsOf(m_settings.bundle) + u'/' + name))
                m_putOffBuild = info->build;
        }
    }
    UpdateBackups::removeLeftoversInBackground();
    QDir(m_settings.cacheFolder).removeRecursively();
    // The engine never schedules checks of its own, whatever is answered.
    m_driver.permissionRequested();

    const auto key = QByteArray::fromBase64Encoding(m_settings.publicKey.toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (key && key.decoded.size() == 32)
        m_key = key.decoded;
    if (m_key.isEmpty()) {
        if (UpdateRelaunch::onTrial())
            UpdateRelaunch::keyChecked(UpdateRelaunch::KeyProof::noKey);
        if (error)
            *error = u"no release key in this build"_s;
        return false;
    }
    if (UpdateRelaunch::onTrial()) {
        m_provingFeed = true;
        // Its supervisor asks it to read the feed again once its own read of
        // it succeeds, or a while after neither read it.
        UpdateRelaunch::whenFeedAsked(this, [this] { readFeedAgain(); });
        proveKey();
    }
    return true;
}

void BundleUpdateEngine::begin(bool userInitiated)
{
    if (sessionInProgress())
        return;
    if (m_session) {
        recheck();
        return;
    }
    m_session = m_nextSession++;
    m_userInitiated = userInitiated;
    const quint64 session = m_session;
    if (userInitiated)
        m_driver.userInitiatedCheckShown([self = QPointer(this), session] {
            if (self)
                self->cancel(session);
        });
    if (m_session != session)
        return;
    if (m_key.isEmpty()) {
        fail(UpdateFailure::settings, u"no release key in this build"_s);
        return;
    }
    // Nothing is read, let alone installed, where others could swap the
    // bundle's trees. Neither is the build's fault: on trial, its feed is
    // taken as out of reach.
    if (UpdateBundle::holderSharedWithOthers(m_settings.bundle)) {
        feedProved(UpdateRelaunch::FeedProof::untried);
        fail(UpdateFailure::other, u"other users may write the folder holding the bundle"_s);
        return;
    }
    // Nor for a bundle whose folder holds files no release installed: an
    // update would move them.
    if (UpdateBundle::otherEntryOfBundle(m_settings.bundle)) {
        feedProved(UpdateRelaunch::FeedProof::untried);
        fail(UpdateFailure::other, u"the bundle's folder holds files no release installed"_s);
        return;
    }
    m_feedTries = 0;
    fetchFeed(session);
}

void BundleUpdateEngine::recheck()
{
    // A release found, or prepared in the bundle's builds/, waits for the
    // customer's word (put off or not): the feed is read again beside it,
    // and it stays as it is unless the feed changed (feedArrived). What
    // keeps an update from its folder ends it, as at any check.
    if (UpdateBundle::holderSharedWithOthers(m_settings.bundle)) {
        fail(UpdateFailure::other, u"other users may write the folder holding the bundle"_s);
        return;
    }
    if (UpdateBundle::otherEntryOfBundle(m_settings.bundle)) {
        fail(UpdateFailure::other, u"the bundle's folder holds files no release installed"_s);
        return;
    }
    m_rechecking = true;
    fetchFeed(m_session);
}

void BundleUpdateEngine::recheckFailed(const QString &error)
{
    // Nothing says the feed changed: the release held stays, its reply too.
    qCWarning(lcUpdateEngine, "the feed was not read again, the release held stays: %s", qUtf8Printable(error));
    stopRechecking();
    m_driver.cycleFinished(m_userInitiated, error);
}

void BundleUpdateEngine::dropReply()
{
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_deadline)
        m_deadline->stop();
}

void BundleUpdateEngine::stopRechecking()
{
    if (!std::exchange(m_rechecking, false))
        return;
    dropReply();
    m_feed.clear();
}

void BundleUpdateEngine::fetchFeed(quint64 session)
{
    // The feed's address is fixed by the build: https only.
    const QString feed = m_driver.feedAddress();
    if (!feed.startsWith(u"https://"_s)) {
        feedProved(UpdateRelaunch::FeedProof::unreadable);
        fail(UpdateFailure::settings, u"the feed is not on https"_s);
        return;
    }
    // On trial, a scheme its own network stack cannot speak (no TLS
    // backend) is a fault of the build's, whatever the network does.
    if (m_provingFeed && !speaks(feed)) {
        feedProved(UpdateRelaunch::FeedProof::cannotSpeak);
        fail(UpdateFailure::settings, u"this build cannot speak the feed's scheme (no TLS backend)"_s);
        return;
    }
    m_feed.clear();
    m_reply = get(feed);
    if (!m_reply) {
        feedProved(UpdateRelaunch::FeedProof::unreadable);
        fail(UpdateFailure::settings, u"the feed address is not valid"_s);
        return;
    }
    connect(m_reply, &QNetworkReply::readyRead, this, [this, session] {
        if (m_session != session || !m_reply)
            return;
        m_feed += m_reply->readAll();
        if (m_feed.size() > UpdateFeed::maxFeedSize) {
            if (m_rechecking) {
                recheckFailed(u"the feed is too long"_s);
                return;
            }
            // Served as the feed and beginning as one, longer than any: the
            // release's failure (a portal's long page is the network's).
            bool served = false;
            if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                UpdateFeed::parse(m_feed, nullptr, &served);
            feedProved(readsKeptFeed() ? UpdateRelaunch::FeedProof::failed : UpdateRelaunch::FeedProof::elsewhere);
            fail(served ? UpdateFailure::release : UpdateFailure::network, u"the feed is too long"_s);
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, [this, session] { feedArrived(session); });
}

bool BundleUpdateEngine::speaks(const QString &address) const
{
    const QUrl url(address, QUrl::StrictMode);
    return m_network->supportedSchemes().contains(url.scheme()) && (url.scheme() != u"https"_s || QSslSocket::supportsSsl());
}

bool BundleUpdateEngine::readsKeptFeed() const
{
    return m_keptFeed.isEmpty() || m_keptFeed == m_driver.feedAddress();
}

QNetworkReply *BundleUpdateEngine::get(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s)
        return nullptr;
    QNetworkReply *reply = m_network->get(UpdateNetwork::request(url));
    // A new build on trial does not count the wait for the answer as its own.
    auto waiting = std::make_shared<std::optional<ServiceWait::Scope>>(std::in_place);
    connect(reply, &QNetworkReply::finished, this, [waiting] { waiting->reset(); });
    delete m_deadline;
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    m_deadline->start(requestLimitMs);
    return reply;
}

void BundleUpdateEngine::feedArrived(quint64 session)
{
    if (m_session != session || !m_reply)
        return;
    // On trial, the first check ends once its key is proved too: a quit at
    // its end finds the whole proof said.
    if (m_provingFeed && m_provingKey) {
        m_afterKeyProof = [this, session] { feedArrived(session); };
        return;
    }
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    QString why;
    bool refused = false;
    const auto items = readFeed(reply, &why, &refused);
    if (!items) {
        feedRefused(session, reply, why, refused);
        return;
    }
    feedProved(UpdateRelaunch::FeedProof::read);
    offerNewest(*items);
}

std::optional<QList<UpdateItem>> BundleUpdateEngine::readFeed(QNetworkReply *reply, QString *why, bool *refused)
{
    *why = refusal(reply);
    if (!why->isEmpty())
        return std::nullopt;
    // A feed served whole whose contents this build refuses: the release's
    // failure, not the network's.
    m_feed += reply->readAll();
    auto items = UpdateFeed::parse(m_feed, why, refused);
    m_feed.clear();
    return items;
}

void BundleUpdateEngine::feedRefused(quint64 session, QNetworkReply *reply, const QString &why, bool refused)
{
    if (m_rechecking) {
        recheckFailed(u"feed: "_s + why);
        return;
    }
    if (retryOnTrial(session))
        return;
    // Out of reach there, failed otherwise there, or not read at another
    // address: whose fault that is, the supervisor's own read of the
    // feed decides (UpdateRelaunch::FeedProof).
    using UpdateRelaunch::FeedProof;
    feedProved(!readsKeptFeed()     ? FeedProof::elsewhere
                   : outOfReach(reply) ? FeedProof::outOfReach
                                       : FeedProof::failed);
    fail(refused ? UpdateFailure::release : UpdateFailure::network, u"feed: "_s + why);
}

bool BundleUpdateEngine::retryOnTrial(quint64 session)
{
    // On trial, at whatever address it reads the feed, any failure is
    // tried again, a moment's (a connection that broke, a file cut
    // short) as much as the network's; the wait between tries is the
    // service's, like the tries.
    if (!m_provingFeed || ++m_feedTries >= UpdateNetwork::feedTries)
        return false;
    m_retryWait = std::make_shared<ServiceWait::Scope>();
    QTimer::singleShot(UpdateNetwork::feedRetryMs, this, [this, session] {
        m_retryWait.reset();
        if (m_session == session && !m_reply)
            fetchFeed(session);
    });
    return true;
}

void BundleUpdateEngine::offerNewest(const QList<UpdateItem> &items)
{
    const auto choice = newestOffered(items);
    const bool userInitiated = m_userInitiated;
    if (std::exchange(m_rechecking, false)) {
        // The feed still offers the release held: it stays, its reply too.
        if (choice && m_item && UpdateFeed::sameRelease(*choice, *m_item)) {
            m_driver.cycleFinished(userInitiated, std::nullopt);
            return;
        }
        // It changed (a newer release, or the one held gone): the held
        // release goes, its download and its staging folder with it.
        clearWork();
        if (choice)
            m_session = m_nextSession++;
        m_userInitiated = userInitiated;
    }
    m_item = choice;
    if (!m_item) {
        m_session = 0;
        m_driver.noUpdateFound(QString(), [] {});
        m_driver.cycleFinished(userInitiated, std::nullopt);
        return;
    }
    offer(m_session);
}

std::optional<UpdateItem> BundleUpdateEngine::newestOffered(const QList<UpdateItem> &items) const
{
    // The newest release that may be offered here: a build that failed its
    // trial here never is, and never hides an older one still newer than
    // this build.
    // Nor is a build whose tree waits in the bundle for a later start (its
    // trial put off): it is tried there, not downloaded again.
    QStringList passedOver = m_settings.skippedBuilds;
    if (!m_putOffBuild.isEmpty())
        passedOver.append(m_putOffBuild);
    return UpdateFeed::newest(items, m_settings.build, passedOver);
}

void BundleUpdateEngine::offer(quint64 session)
{
    m_held = Held::offer;
    m_driver.updateFound(*m_item, [self = QPointer(this), session, answered = std::make_shared<bool>(false)](UpdateChoice choice) {
        if (self && !std::exchange(*answered, true))
            self->answered(session, choice);
    });
}

void BundleUpdateEngine::answered(quint64 session, UpdateChoice choice)
{
    if (m_session != session || !m_item || m_held != Held::offer)
        return;
    // The customer's word ends a reading again of the feed.
    m_held = Held::none;
    stopRechecking();
    if (choice != UpdateChoice::install) {
        dismiss();
        return;
    }
    QString refusal;
    if (!m_driver.mayProceed(*m_item, &refusal)) {
        fail(UpdateFailure::release, refusal.isEmpty() ? u"the release was refused"_s : refusal);
        return;
    }
    if (m_session == session)
        download(session);
}

void BundleUpdateEngine::download(quint64 session)
{
    const UpdateItem item = *m_item;
    if (item.informationOnly || !item.downloadUrl) {
        fail(UpdateFailure::release, u"the release has no download"_s);
        return;
    }
    if (!QDir().mkpath(m_settings.cacheFolder)
        || ::chmod(QFile::encodeName(m_settings.cacheFolder).constData(), 0700) != 0) {
        fail(UpdateFailure::disk, u"no download folder"_s);
        return;
    }
    m_filePath = m_settings.cacheFolder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".download"_s;
    // Read again through this descriptor only: the bytes whose signature is
    // checked are the bytes unpacked.
    m_file = ::open(QFile::encodeName(m_filePath).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_file < 0) {
        m_filePath.clear();
        fail(UpdateFailure::disk, u"cannot create the download"_s);
        return;
    }
    m_written = 0;
    m_driver.downloadStarted([self = QPointer(this), session] {
        if (self)
            self->cancel(session);
    });
    if (m_session != session)
        return;
    m_driver.expectedContentLength(item.length);
    if (m_session != session)
        return;
    m_reply = get(*item.downloadUrl);
    if (!m_reply) {
        fail(UpdateFailure::release, u"the download address is not valid"_s);
        return;
    }
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, session] { downloadHead(session); });
    connect(m_reply, &QNetworkReply::readyRead, this, [this, session] { downloadData(session); });
    connect(m_reply, &QNetworkReply::finished, this, [this, session] { downloadFinished(session); });
    m_deadline->stop(); // a download may take longer than a minute; silence still ends it
}

void BundleUpdateEngine::downloadHead(quint64 session)
{
    if (m_session != session || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status != 200) {
        fail(UpdateFailure::network, u"download: HTTP status "_s + QString::number(status));
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toULongLong() > m_item->length)
        fail(UpdateFailure::release, u"the download is longer than announced"_s);
}

void BundleUpdateEngine::downloadData(quint64 session)
{
    if (m_session != session || !m_reply)
        return;
    const quint64 announced = m_item->length;
    while (m_reply && m_reply->bytesAvailable() > 0) {
        if (m_written == announced) {
            fail(UpdateFailure::release, u"the download is longer than announced"_s);
            return;
        }
        const QByteArray chunk = m_reply->read(qint64(qMin<quint64>(announced - m_written, 256 * 1024)));
        qsizetype done = 0;
        while (done < chunk.size()) {
            const ssize_t wrote = ::write(m_file, chunk.constData() + done, size_t(chunk.size() - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0) {
                fail(UpdateFailure::disk, u"cannot write the download"_s);
                return;
            }
            done += wrote;
        }
        m_written += quint64(chunk.size());
        m_driver.dataReceived(quint64(chunk.size()));
        if (m_session != session)
            return;
    }
}

void BundleUpdateEngine::downloadFinished(quint64 session)
{
    if (m_session != session || !m_reply)
        return;
    downloadData(session);
    if (m_session != session || !m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    if (const QString why = refusal(reply); !why.isEmpty()) {
        fail(UpdateFailure::network, u"download: "_s + why);
        return;
    }
    if (m_written != m_item->length) {
        // Served whole, as long as the answer said (a connection cut short
        // ends with an error): the feed announced another length than the
        // release has. Otherwise cut short on its way.
        const QVariant served = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool whole = served.isValid() && served.toULongLong() == m_written;
        fail(whole ? UpdateFailure::release : UpdateFailure::network, u"the download is shorter than announced"_s);
        return;
    }
    if (::fsync(m_file) != 0) {
        fail(UpdateFailure::disk, u"cannot write the download"_s);
        return;
    }
    prepare(session);
}

void BundleUpdateEngine::prepare(quint64 session)
{
    m_driver.extractionStarted();
    if (m_session != session)
        return;
    m_staging = BundleSwap::stagingPathFor(m_settings.bundle);
    Unpacking work;
    // The worker owns the download's descriptor from here.
    work.descriptor = std::exchange(m_file, -1);
    work.bundle = m_settings.bundle;
    work.staging = m_staging;
    work.key = m_key;
    work.item = *m_item;
    work.running = m_settings.build;
    m_stopPreparing = std::make_shared<std::atomic_bool>(false);
    work.stop = m_stopPreparing;
    work.progress = progressOf(session);
    m_preparing = new QFutureWatcher<Prepared>(this);
    connect(m_preparing, &QFutureWatcher<Prepared>::finished, this, [this, session] { prepared(session); });
    m_preparing->setFuture(QtConcurrent::run([work = std::move(work)] { return unpackToStaging(work); }));
}

std::function<void(double)> BundleUpdateEngine::progressOf(quint64 session)
{
    return [self = QPointer<BundleUpdateEngine>(this), session](double fraction) {
        QMetaObject::invokeMethod(
            self, [self, session, fraction] {
                if (self && self->m_session == session)
                    self->m_driver.extractionProgress(fraction);
            },
            Qt::QueuedConnection);
    };
}

BundleUpdateEngine::Prepared BundleUpdateEngine::unpackToStaging(const Unpacking &work)
{
    const auto archive = ReleaseArchive::Archive::adopt(work.descriptor);
    Prepared result;
    result.staging = work.staging;
    QString root;
    if (!verifySignature(archive, work, result) || !makeStaging(work, result, &root)
        || !unpackRelease(archive, root, work, result) || !matchRelease(root, work, result)
        || !writeOut(root, work, result))
        return result;
    result.failure = UpdateFailure::none;
    result.ok = true;
    return result;
}

bool BundleUpdateEngine::verifySignature(const ReleaseArchive::Archive &archive, const Unpacking &work, Prepared &result)
{
    // Nothing is unpacked before the signature holds.
    result.failure = UpdateFailure::release;
    return ReleaseArchive::verify(archive, work.item.signature, work.key, &result.error);
}

bool BundleUpdateEngine::makeStaging(const Unpacking &work, Prepared &result, QString *root)
{
    result.failure = UpdateFailure::disk;
    if (::mkdir(QFile::encodeName(work.staging).constData(), 0700) != 0) {
        result.error = u"cannot make the staging folder"_s;
        return false;
    }
    *root = QFileInfo(work.staging).canonicalFilePath();
    if (root->isEmpty()) {
        result.error = u"cannot find the staging folder"_s;
        return false;
    }
    return true;
}

bool BundleUpdateEngine::unpackRelease(const ReleaseArchive::Archive &archive, const QString &root, const Unpacking &work,
                                       Prepared &result)
{
    // The unpacking says whose fault its failure was: the release's
    // (what it holds), or the disk's (writing it out).
    ReleaseArchive::Fault fault = ReleaseArchive::Fault::archive;
    if (ReleaseArchive::unpack(archive, root, ReleaseArchive::Limits{}, work.progress, &result.error, work.stop.get(), &fault))
        return true;
    result.failure = fault == ReleaseArchive::Fault::disk  ? UpdateFailure::disk
        : fault == ReleaseArchive::Fault::stopped          ? UpdateFailure::other
                                                           : UpdateFailure::release;
    return false;
}

bool BundleUpdateEngine::matchRelease(const QString &root, const Unpacking &work, Prepared &result)
{
    result.failure = UpdateFailure::release;
    return ReleaseArchive::matches(root, work.item, work.running, &result.error);
}

bool BundleUpdateEngine::writeOut(const QString &root, const Unpacking &work, Prepared &result)
{
    result.failure = UpdateFailure::disk;
    // The new tree gets the one in place's permissions (without group
    // and other write), then all of it is on the disk before it may go in.
    struct stat st {};
    if (::stat(QFile::encodeName(UpdateBundle::contents(work.bundle).value_or(work.bundle)).constData(), &st) == 0)
        ::chmod(QFile::encodeName(root).constData(), st.st_mode & 0755);
    if (work.stop->load()) {
        result.failure = UpdateFailure::other;
        result.error = u"stopped"_s;
        return false;
    }
    return UpdateFiles::flushTree(root, &result.error);
}

void BundleUpdateEngine::prepared(quint64 session)
{
    const Prepared result = m_preparing->result();
    m_preparing->deleteLater();
    m_preparing = nullptr;
    if (m_session != session) {
        UpdateFiles::removeInBackground({result.staging});
        return;
    }
    // The download stays until the install: it is kept for the new
    // build's trial (keepForTrial).
    if (!result.ok) {
        fail(result.failure, result.error);
        return;
    }
    m_held = Held::prepared;
    m_driver.readyToInstall([self = QPointer(this), session, answered = std::make_shared<bool>(false)](UpdateChoice choice) {
        if (self && !std::exchange(*answered, true))
            self->installAnswered(session, choice);
    });
}

void BundleUpdateEngine::installAnswered(quint64 session, UpdateChoice choice)
{
    if (m_session != session || m_staging.isEmpty() || m_held != Held::prepared)
        return;
    // The customer's word ends a reading again of the feed.
    m_held = Held::none;
    stopRechecking();
    if (choice != UpdateChoice::install) {
        dismiss();
        return;
    }
    m_driver.installing(false, [] { QCoreApplication::quit(); });
    if (m_session != session)
        return;
    // Held from here to the end of the new build's trial: no other copy's
    // start sets the new tree aside meanwhile. Another copy's clean-up ends
    // within moments; a trial of its own does not.
    const int held = BundleSwap::lockHolder(m_settings.bundle, holderWaitMs);
    if (held < 0) {
        fail(UpdateFailure::other, u"install: another copy of Dodazu is trying a new build of this bundle"_s);
        return;
    }
    QString error;
    const auto tree = BundleSwap::placeBeside(m_staging, m_settings.bundle, &error);
    if (!tree) {
        ::close(held);
        fail(UpdateFailure::disk, u"install: "_s + error);
        return;
    }
    // A trial without it could prove nothing: no install.
    if (!keepForTrial()) {
        m_staging.clear();
        BundleSwap::discard(*tree);
        ::close(held);
        fail(UpdateFailure::disk, u"install: cannot keep the release for the new build's trial"_s);
        return;
    }
    // Beside the bundle, whose path names this build still: the new one is
    // tried once the event loop is over, and takes the path only once it is
    // accepted (UpdateRelaunch). The cycle stays open while the application
    // quits.
    m_staging.clear();
    UpdateRelaunch::request(m_settings.bundle, *tree, held);
    QCoreApplication::quit();
}

bool BundleUpdateEngine::keepForTrial()
{
    namespace Process = UpdateRelaunch::Process;
    const QString folder = Process::keptReleaseFolder(m_settings.cacheFolder);
    const QString path = std::exchange(m_filePath, QString());
    const QString build = m_item->build;
    // What an earlier install kept for this build goes; another bundle's
    // trial may keep its own beside it.
    Process::forgetKeptRelease(folder, build);
    const auto save = [](const QString &to, const QByteArray &bytes) {
        QSaveFile file(to);
        return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    };
    // On the disk, names included, before the new build is tried.
    const bool kept = QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0
        && QFile::rename(path, Process::keptArchive(folder, build))
        && save(Process::keptSignature(folder, build), m_item->signature.toBase64())
        && save(Process::keptFeed(folder, build), m_driver.feedAddress().toUtf8())
        && save(Process::keptDigest(folder, build), Process::fileDigest(Process::keptArchive(folder, build)))
        && UpdateFiles::flushFolder(folder) && UpdateFiles::flushFolder(QFileInfo(folder).path());
    if (!kept) {
        QFile::remove(path);
        Process::forgetKeptRelease(folder, build);
    }
    return kept;
}

void BundleUpdateEngine::cancel(quint64 session)
{
    if (m_session != session || m_preparing || !m_staging.isEmpty())
        return;
    dismiss();
}

void BundleUpdateEngine::fail(UpdateFailure failure, const QString &error)
{
    if (!m_session)
        return;
    const bool userInitiated = m_userInitiated;
    clearWork();
    m_driver.updaterError(failure, error, [] {});
    m_driver.cycleFinished(userInitiated, error);
}

void BundleUpdateEngine::dismiss()
{
    if (!m_session)
        return;
    // Never while a build on trial proves its feed: its first check is a
    // background one, which the customer cannot call off (a check asked for
    // meanwhile is not started), and a release is offered only once the
    // feed is read.
    const bool userInitiated = m_userInitiated;
    clearWork();
    m_driver.dismissInstallation();
    m_driver.cycleFinished(userInitiated, std::nullopt);
}

void BundleUpdateEngine::clearWork()
{
    m_session = 0;
    m_item.reset();
    m_held = Held::none;
    m_rechecking = false;
    dropReply();
    if (m_file >= 0)
        ::close(std::exchange(m_file, -1));
    if (!m_filePath.isEmpty())
        QFile::remove(std::exchange(m_filePath, QString()));
    // A staging folder still being unpacked is removed when that ends.
    const QString staging = std::exchange(m_staging, QString());
    if (!staging.isEmpty() && !m_preparing)
        UpdateFiles::removeInBackground({staging});
    m_feed.clear();
}
