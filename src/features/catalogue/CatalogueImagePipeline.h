#pragma once

#include "features/catalogue/CatalogueImageCache.h"
#include "features/catalogue/CatalogueImageDecoder.h"
#include "features/catalogue/CatalogueImageRules.h"
#include "platform/Cancellation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The one loader of catalogue covers. Main thread; decoding runs on a pool
// of its own.
//
// Only canonical cover addresses are fetched (CatalogueImageURL::accepts),
// through a network manager of its own: no token, run id or cookie, no
// redirect followed (an answer other than 200 is a failure), 20 s without
// data is a failure, a body over 20 MiB is refused as soon as its length is
// announced or passed. Fetched covers persist in a disk cache of 64 MiB.
//
// Loads are keyed "<url>|<W>x<H>": requests for one key join one load, and
// decoded images stay in a memory cache of 64 MiB and 160 entries. At most 4
// downloads run at once, the newest request first; a download keeps its slot
// until its decode starts (at most 2 at once), so only a handful of bodies
// are ever held. A load nobody waits for any more is dropped, unless its
// decode has started: that one finishes and is cached. Every failure gives
// no image and leaves nothing behind, so the next request tries again.
class CatalogueImagePipeline : public QObject
{
    Q_OBJECT
public:
    using Result = std::shared_ptr<const CatalogueDecodedImage>;

    static constexpr qint64 maxBodyBytes = 20 * 1024 * 1024;
    static constexpr int maxDownloads = 4;
    static constexpr int maxDecodes = 2;
    static constexpr qint64 idleTimeoutMs = 20'000;
    static constexpr qint64 diskCacheBytes = 64 * 1024 * 1024;

    // cacheFolder: where fetched covers persist (made 0700); empty: nowhere.
    explicit CatalogueImagePipeline(const QString &cacheFolder, QObject *parent = nullptr);
    ~CatalogueImagePipeline() override;

    // The process's pipeline, made on first use over defaultCacheFolder().
    static CatalogueImagePipeline &shared();
    // Tests: drops the shared pipeline (memory cache and all), as a restart
    // would; the next shared() makes a fresh one over the same disk cache.
    static void resetShared();
    // <user caches>/com.velmorrant.wallet/WalletPublicCatalogue
    static QString defaultCacheFolder();

    // The cover for url decoded for target, or nullptr. A cancelled caller
    // gets nullptr at once; the load goes on while anyone else waits.
    QCoro::Task<Result> image(QUrl url, CatalogueImageTarget target, CancelToken cancel = {});

    // What is going on, for tests and the window test.
    const CatalogueImageCache &cache() const { return m_cache; }
    int loadsPending() const { return int(m_pending.size()); }
    int downloadsQueued() const { return int(m_queue.size()); }
    // Loads holding a download slot: downloading, or done and waiting to decode.
    int downloadSlotsTaken() const { return m_downloadSlots; }
    int decodesRunning() const { return m_decodeSlots; }
    QNetworkAccessManager *network() const { return m_network; }

Q_SIGNALS:
    // Any of the counts above changed.
    void activityChanged();

private:
    struct Load;
    enum class Stage { Queued, Downloading, AwaitingDecode, Decoding, Finished };

    QCoro::Task<void> run(std::shared_ptr<Load> load);
    QCoro::Task<std::optional<QByteArray>> download(std::shared_ptr<Load> load);
    void startDownloads();
    void grantDecode();
    // The last waiter left.
    void drop(const std::shared_ptr<Load> &load);
    void finish(const std::shared_ptr<Load> &load, Result result);

    QNetworkAccessManager *m_network = nullptr;
    QThreadPool m_decodePool;
    CatalogueImageCache m_cache;
    QHash<QString, std::shared_ptr<Load>> m_pending;
    QList<std::shared_ptr<Load>> m_queue;        // waiting for a download slot, newest last
    QList<std::shared_ptr<Load>> m_decodeQueue;  // downloaded, waiting for a decode slot
    int m_downloadSlots = 0;
    int m_decodeSlots = 0;
};
