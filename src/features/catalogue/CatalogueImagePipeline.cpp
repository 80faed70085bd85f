/*
 * Turns a cover address and a target box into a decoded image, with one load behind all callers of
 * the same key. image() answers from the memory cache, or joins or makes a load and sleeps.
 * startDownloads() starts run(), which takes the load through download(), the wait for a decode
 * slot and the decode on the pool; finish() then caches the image and wakes the callers. Queues
 * and slot counts are plain members without locks, so they belong to one thread. The pipeline can
 * be deleted while a coroutine sleeps, hence the guard pointers checked after each wait.
 */
#include "features/catalogue/CatalogueImagePipeline.h"

#include "platform/Clock.h"
#include "platform/NoCookieJar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <sys/stat.h>

// One download and decode, held jointly by the pending table, the queues and the coroutines
// working on it, so it outlives its removal from the table.
struct CatalogueImagePipeline::Load
{
    QString key;
    QUrl url;
    CatalogueImageTarget target;
    Stage stage = Stage::Queued;
    // Each points into the suspended frame of an image() call, so it must leave this list before
    // that call returns.
    QList<Wakeup *> waiters; // callers waiting for the result
    Result result;
    bool dropped = false;        // nobody waits any more
    bool decodeGranted = false;  // a decode slot was handed to it
    // Points to a local of run(), and is null outside that wait.
    Wakeup *decodeTurn = nullptr; // where run() waits for a decode slot
    QPointer<QNetworkReply> reply;
};

namespace {

// Makes the folder and its missing parents. The folder and every parent
// made here are owner-only.
bool makePrivateFolder(const QString &folder)
{
    QStringList missing;
    // Gathered before mkpath, since afterwards nothing tells new folders from old ones. With /a
    // present and /a/b/c wanted, this lists /a/b/c and /a/b, and /a keeps its mode.
    for (QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo::exists(path);
         path = QFileInfo(path).absolutePath()) {
        missing.append(path);
        // The root is its own parent, so the walk would not end without this.
        if (QFileInfo(path).absolutePath() == path)
            break;
    }
    if (!QDir().mkpath(folder))
        return false;
    // Added even when it already existed, so an old cache folder is narrowed to 0700 too.
    missing.append(folder);
    for (const QString &path : std::as_const(missing))
        ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

// The pointer clears itself when the pipeline is deleted, be it by resetShared() or with the
// application, so shared() never returns a dead one.
QPointer<CatalogueImagePipeline> &sharedInstance()
{
    static QPointer<CatalogueImagePipeline> instance;
    return instance;
}

struct ImageReplyDeleter
{
    // Qt does not allow a reply to be deleted directly in a slot of its finished signal, so
    // deletion is left to the event loop.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

CatalogueImagePipeline::CatalogueImagePipeline(const QString &cacheFolder, QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    // Covers are public media: no cookie is kept or sent.
    m_network->setCookieJar(new NoCookieJar(m_network));
    m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // download() still reads the reply after it has finished, and releases it itself.
    m_network->setAutoDeleteReplies(false);
    // With no folder, or one that cannot be made, the pipeline works on without a disk cache.
    if (!cacheFolder.isEmpty() && makePrivateFolder(cacheFolder)) {
        auto *disk = new QNetworkDiskCache(m_network);
        disk->setCacheDirectory(cacheFolder);
        disk->setMaximumCacheSize(diskCacheBytes);
        m_network->setCache(disk);
    }
    m_decodePool.setMaxThreadCount(maxDecodes);
    m_decodePool.setObjectName(QStringLiteral("Dodazu catalogue image decoding"));
}

CatalogueImagePipeline::~CatalogueImagePipeline()
{
    // Callers still waiting end with no image.
    for (const auto &load : std::as_const(m_pending)) {
        for (Wakeup *waiter : std::exchange(load->waiters, {}))
            waiter->wake();
    }
}

CatalogueImagePipeline &CatalogueImagePipeline::shared()
{
    QPointer<CatalogueImagePipeline> &instance = sharedInstance();
    if (!instance)
        instance = new CatalogueImagePipeline(defaultCacheFolder(), QCoreApplication::instance());
    return *instance;
}

void CatalogueImagePipeline::resetShared()
{
    delete sharedInstance().data();
}

QString CatalogueImagePipeline::defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/com.velmorrant.wallet/WalletPublicCatalogue");
}

QCoro::Task<CatalogueImagePipeline::Result> CatalogueImagePipeline::image(QUrl url, CatalogueImageTarget target,
                                                                          CancelToken cancel)
{
    if (!CatalogueImageURL::accepts(url) || cancel.isCancelled())
        co_return Result();
    // The same cover in another box is another load: 130 and 190 pixel sides both round to 192 and
    // share one, while 200 becomes 256 and does not.
    const QString key = url.toString(QUrl::FullyEncoded) + QLatin1Char('|') + target.text();
    if (Result hit = m_cache.find(key))
        co_return hit;

    std::shared_ptr<Load> load = m_pending.value(key);
    if (!load) {
        load = std::make_shared<Load>();
        load->key = key;
        load->url = url;
        load->target = target;
        m_pending.insert(key, load);
        m_queue.append(load);
        startDownloads();
        Q_EMIT activityChanged();
    }

    // Lives in this coroutine's frame. finish() and the destructor empty the waiter list before
    // waking; the cancelled path below takes its own pointer out.
    Wakeup wakeup;
    load->waiters.append(&wakeup);
    const quint64 onCancel = cancel.onCancel([&wakeup] { wakeup.wake(); });
    const QPointer<CatalogueImagePipeline> self(this);
    co_await wakeup.wait();
    // The callback holds a reference to wakeup, so it must go before any return.
    cancel.removeCallback(onCancel);
    if (!self)
        co_return Result();
    // The stage decides, not the token: a caller cancelled just as the load finished still gets
    // the image.
    if (load->stage == Stage::Finished) {
        // A copy: QCoro's co_return moves even from an lvalue, and the
        // other waiters read the same result.
        Result shared = load->result;
        co_return shared;
    }
    // Given up before the load ended.
    load->waiters.removeOne(&wakeup);
    // Other callers keep the load going; only the last one to leave drops it.
    if (load->waiters.isEmpty())
        drop(load);
    co_return Result();
}

void CatalogueImagePipeline::startDownloads()
{
    while (m_downloadSlots < maxDownloads && !m_queue.isEmpty()) {
        std::shared_ptr<Load> load = m_queue.takeLast(); // the newest request first
        load->stage = Stage::Downloading;
        ++m_downloadSlots;
        // The task is not awaited: a QCoro coroutine starts at once and goes on after its task
        // object is gone, holding the load through its by-value parameter.
        run(load);
    }
}

// Hands free decode slots to waiting loads, oldest first. The slot is counted before the wake, so
// it cannot be given out twice while the woken run() has yet to continue.
void CatalogueImagePipeline::grantDecode()
{
    while (m_decodeSlots < maxDecodes && !m_decodeQueue.isEmpty()) {
        std::shared_ptr<Load> load = m_decodeQueue.takeFirst();
        ++m_decodeSlots;
        load->decodeGranted = true;
        load->decodeTurn->wake();
    }
}

// What is left to do depends on the stage. A queued load has no run() yet, so it is finished here;
// a downloading or waiting one is only marked and woken, and its run() returns the slots and
// finishes it.
void CatalogueImagePipeline::drop(const std::shared_ptr<Load> &load)
{
    switch (load->stage) {
    case Stage::Queued:
        m_queue.removeOne(load);
        finish(load, nullptr);
        break;
    case Stage::Downloading:
        load->dropped = true;
        if (load->reply)
            load->reply->abort(); // run() finishes it
        break;
    case Stage::AwaitingDecode:
        load->dropped = true;
        if (load->decodeTurn)
            load->decodeTurn->wake(); // run() gives the body up
        break;
    case Stage::Decoding:
    case Stage::Finished:
        break; // a started decode finishes and is cached
    }
}

// Ends a load, with or without an image. Stage and result are set before the waiters wake, because
// image() reads both. Slots are not touched here, so the caller must have returned them.
void CatalogueImagePipeline::finish(const std::shared_ptr<Load> &load, Result result)
{
    load->stage = Stage::Finished;
    load->result = result;
    const auto pending = m_pending.constFind(load->key);
    // Removes the entry only if it is this very load, not another one under the same key.
    if (pending != m_pending.cend() && *pending == load)
        m_pending.erase(pending);
    // In the same turn as leaving the pending table: a later request finds
    // the image here.
    if (result)
        m_cache.insert(load->key, std::move(result));
    // The list is emptied first, so a woken caller can never meet its own pointer in it.
    for (Wakeup *waiter : std::exchange(load->waiters, {}))
        waiter->wake();
    Q_EMIT activityChanged();
}

// Carries one load from its download slot to finish(). Each exit taken while the pipeline lives
// gives back exactly the slots held at that point; once it is gone, nothing of it may be touched.
QCoro::Task<void> CatalogueImagePipeline::run(std::shared_ptr<Load> load)
{
    const QPointer<CatalogueImagePipeline> self(this);
    std::optional<QByteArray> body = co_await download(load);
    if (!self)
        co_return;
    if (!body || load->dropped) {
        --m_downloadSlots;
        startDownloads();
        finish(load, nullptr);
        co_return;
    }

    // The download slot is kept until the decode starts, so no more bodies
    // wait than there are slots.
    load->stage = Stage::AwaitingDecode;
    // A free slot is not enough: with others in the queue this load lines up behind them instead
    // of overtaking.
    if (m_decodeSlots < maxDecodes && m_decodeQueue.isEmpty()) {
        ++m_decodeSlots;
        load->decodeGranted = true;
    } else {
        Wakeup turn;
        load->decodeTurn = &turn;
        m_decodeQueue.append(load);
        co_await turn.wait();
        if (!self)
            co_return;
        load->decodeTurn = nullptr;
        if (load->dropped) {
            // Woken by drop(), the load may or may not have been granted a slot already. If
            // granted, it has left the queue and the slot goes to the next load; if not, it still
            // stands in the queue and must come out.
            if (load->decodeGranted) {
                --m_decodeSlots;
                grantDecode();
            } else {
                m_decodeQueue.removeOne(load);
            }
            --m_downloadSlots;
            startDownloads();
            finish(load, nullptr);
            co_return;
        }
    }

    load->stage = Stage::Decoding;
    // The body now passes to the decoder, so a new download may start while this image is decoded.
    --m_downloadSlots;
    startDownloads();
    Q_EMIT activityChanged();
    QFuture<Result> decoding = QtConcurrent::run(&m_decodePool, &CatalogueImageDecoder::decode, *body, load->target);
    body.reset(); // the decode holds the only copy
    Result result = co_await decoding;
    if (!self)
        co_return;
    // Returned before finish(), so that callers and listeners see the slot free.
    --m_decodeSlots;
    grantDecode();
    finish(load, std::move(result));
}

// Fetches the body, or gives nullopt on any failure. The signal handlers below write to locals of
// this coroutine, which stays suspended until the reply finishes or is destroyed.
QCoro::Task<std::optional<QByteArray>> CatalogueImagePipeline::download(std::shared_ptr<Load> load)
{
    QNetworkRequest request(load->url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Cover addresses carry their media version: a kept copy is the cover.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    QNetworkReply *reply = m_network->get(request);
    // Bounds what the reply buffers by itself, so the size check on body sees a large answer in
    // small pieces.
    reply->setReadBufferSize(64 * 1024);
    load->reply = reply;
    // The reply is a child of the network manager and goes with it; this tells whether the raw
    // pointer may still be used.
    const QPointer<QNetworkReply> alive(reply);

    QByteArray body;
    bool refused = false;
    bool timedOut = false;
    Wakeup done;
    Clock &clock = Clock::instance();
    const auto refuse = [&refused, reply] {
        if (reply->isFinished())
            return;
        // Set before the abort, which itself makes the reply finish.
        refused = true;
        reply->abort();
    };
    const auto timeOut = [&timedOut, reply] {
        if (reply->isFinished())
            return;
        timedOut = true;
        reply->abort();
    };
    quint64 idleTimer = clock.schedule(idleTimeoutMs, reply, timeOut);
    // Limits silence, not total time: a body arriving in pieces 19 s apart never times out, while
    // a gap of 20 s ends it.
    const auto restartIdle = [&clock, &idleTimer, reply, timeOut] {
        clock.cancel(idleTimer);
        idleTimer = clock.schedule(idleTimeoutMs, reply, timeOut);
    };
    const QMetaObject::Connection connections[] = {
        QObject::connect(reply, &QNetworkReply::metaDataChanged,
                         [reply, refuse, restartIdle] {
                             restartIdle();
                             const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                             const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                             // A redirect or any other status is a failure,
                             // known as soon as the head arrives; so is a
                             // body announced over the limit.
                             if ((status.isValid() && status.toInt() != 200)
                                 || (length.isValid() && length.toLongLong() > maxBodyBytes))
                                 refuse();
                         }),
        QObject::connect(reply, &QNetworkReply::readyRead,
                         [reply, &body, refuse, restartIdle] {
                             restartIdle();
                             body += reply->readAll();
                             // Exactly 20 MiB, 20971520 bytes, still passes; one byte more is
                             // refused, even when no length was announced.
                             if (body.size() > maxBodyBytes) {
                                 body.clear();
                                 refuse();
                             }
                         }),
        QObject::connect(reply, &QNetworkReply::finished, [&done] { done.wake(); }),
        QObject::connect(reply, &QObject::destroyed, [&done] { done.wake(); }),
    };

    co_await done.wait();

    // The timer and the connections refer to locals of this frame, so both must be gone before it
    // returns.
    clock.cancel(idleTimer);
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    if (!alive)
        co_return std::nullopt; // the pipeline went away
    const std::unique_ptr<QNetworkReply, ImageReplyDeleter> owned(reply);
    load->reply = nullptr;
    if (refused || timedOut || load->dropped || reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    // Stricter than the check on the head, which lets a missing status pass: here it reads as 0
    // and fails. The final address must also be the one asked for.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || reply->url() != load->url)
        co_return std::nullopt;
    // Takes what arrived after the last readyRead, so the limit has to be checked once more.
    body += reply->readAll();
    if (body.size() > maxBodyBytes)
        co_return std::nullopt;
    co_return body;
}
