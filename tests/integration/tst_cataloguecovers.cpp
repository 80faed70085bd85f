// The cover pipeline against the service double over loopback: what a cover
// request carries, joined loads and the memory cache, every fault cover, the
// time-out, the disk cache across a restart, and the bounds on downloads,
// decodes and held bodies.
#include "FakeClock.h"
#include "ServiceDouble.h"
#include "TaskRunner.h"
#include "TestMain.h"
#include "features/catalogue/CatalogueImagePipeline.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Every test builds its own pipeline on folder(), while the double, the clock and the fault list
// are shared by the whole class. Most checks work by counting cover requests in the double's log:
// a picture that arrives without a new request must have come from a joined load, from memory or
// from disk.
class CatalogueCoversTest : public QObject
{
    Q_OBJECT
    ServiceDouble m_service;
    // Stands in for real time throughout the class, but only silenceIsAFailure moves it.
    FakeClock m_clock;
    // Replaced before each test, which deletes the previous directory, so no picture on disk
    // passes from one test to the next.
    std::unique_ptr<QTemporaryDir> m_caches;
    // Maps the name of each fault to its cover path, and also holds redirectTarget, the path
    // prefix that must not be requested.
    QJsonObject m_faults;

    QString folder() const { return m_caches->path() + u"/com.velmorrant.wallet/WalletPublicCatalogue"_s; }

    // The path must be one that coverURL accepts, because the result is dereferenced without a
    // check.
    QUrl url(const QString &path) const { return *CatalogueImageURL::coverURL(path); }

    // Cover paths of the catalogue's game keys that are well formed.
    QStringList keyCovers(int count)
    {
        // Returns fewer paths than asked for when the catalogue has too few, so a test that
        // depends on the number has to check it.
        QStringList out;
        const QJsonArray items = m_service.control("GET", u"/__double/catalogue/items?family=keys"_s)["items"].toArray();
        for (const QJsonValue &item : items) {
            const QString cover = item[u"cover"_s].toString();
            if (CatalogueImageURL::isCoverPath(cover) && out.size() < count)
                out.append(cover);
        }
        return out;
    }

    QList<ServiceDouble::Request> coverRequests()
    {
        QList<ServiceDouble::Request> out;
        for (const auto &request : m_service.requests()) {
            if (request.path.startsWith(u"/catalogue-covers/"_s))
                out.append(request);
        }
        return out;
    }

    // Gives null for a load that times out, one that ends in an error and one that yields no
    // picture. Tests that need to tell these apart use Pending directly.
    static CatalogueImagePipeline::Result load(CatalogueImagePipeline &pipeline, const QUrl &url,
                                               CatalogueImageTarget target = {320, 128})
    {
        Pending<CatalogueImagePipeline::Result> pending(pipeline.image(url, target));
        if (!pending.wait(30000) || !pending.succeeded())
            return nullptr;
        return pending.value();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        // Comes after start(), since the double has to be running before its address can be used.
        m_service.useAsServiceBase();
        m_faults = m_service.control("GET", u"/__double/catalogue/covers"_s).toObject();
        QVERIFY(m_faults.contains(u"huge"_s));
    }

    void init()
    {
        // The tests compare absolute request counts, so each has to begin with an empty log and no
        // programmed answers.
        m_service.reset();
        m_caches = std::make_unique<QTemporaryDir>();
    }

    void requestsCarryNothingOfTheSession()
    {
        const QStringList covers = keyCovers(2);
        // The first answer tries to set a cookie (its picture is a plain-text
        // PPM: programmed answers carry text).
        ServiceDouble::Answer answer;
        answer.path = covers[0];
        // Four pixels in two rows: red and green, then blue and white. The load succeeds although
        // the header calls it a PNG.
        answer.body = "P3\n2 2\n255\n255 0 0  0 255 0\n0 0 255  255 255 255\n";
        answer.headers = {{u"Content-Type"_s, u"image/png"_s}, {u"Set-Cookie"_s, u"tracker=1; Path=/"_s}};
        m_service.program(answer);

        CatalogueImagePipeline pipeline(folder());
        QVERIFY(load(pipeline, url(covers[0])));
        QVERIFY(load(pipeline, url(covers[1])));
        const auto sent = coverRequests();
        QCOMPARE(sent.size(), 2);
        // The second request is the one that could return the cookie, as it goes out after the
        // first answer tried to set it.
        for (const auto &request : sent) {
            QCOMPARE(request.method, u"GET"_s);
            for (const char *header : {"Authorization", "X-Dodazu-Run-ID", "Cookie"})
                QVERIFY2(!request.hasHeader(QString::fromLatin1(header)), header);
            QVERIFY(request.target.endsWith(u"?v=20261105-media"_s));
        }
        // Refused addresses are never asked for.
        QVERIFY(!load(pipeline, QUrl(url(covers[0]).toString().replace(u"20261105-media"_s, u"1"_s))));
        // Still two: the address with the altered version was turned down before reaching the
        // network.
        QCOMPARE(coverRequests().size(), 2);
    }

    void loadsJoinAndStayInMemory()
    {
        const QString cover = keyCovers(1).value(0);
        CatalogueImagePipeline pipeline(folder());
        Pending<CatalogueImagePipeline::Result> a(pipeline.image(url(cover), {320, 128}));
        Pending<CatalogueImagePipeline::Result> b(pipeline.image(url(cover), {320, 128}));
        // No event loop has run between the two calls, so the second joined the first while it was
        // being set up, not after it finished.
        QCOMPARE(pipeline.loadsPending(), 1);
        QVERIFY(a.wait() && b.wait());
        QVERIFY(a.value());
        QCOMPARE(a.value(), b.value());
        QCOMPARE(coverRequests().size(), 1);
        // Fill sizing within the box's steps: covers 320 × 128 at least.
        QVERIFY(a.value()->image.width() >= 320 || a.value()->image.height() >= 128);
        QVERIFY(!a.value()->decodedOnMainThread);

        // From memory: no request. Another size is another entry.
        QCOMPARE(load(pipeline, url(cover)), a.value());
        // The box is part of the cache key: the address, a bar, then width and height, so 640 by
        // 256 ends in "|640x256". A larger box therefore never receives the smaller picture.
        const auto larger = load(pipeline, url(cover), {640, 256});
        QVERIFY(larger && larger != a.value());
        QCOMPARE(pipeline.cache().count(), 2);
        QVERIFY(pipeline.cache().contains(url(cover).toString() + u"|640x256"_s));
    }

    void faultCovers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shown");
        // The first two rows sit on either side of the pixel limit: 8000 × 8000 is 64,000,000
        // pixels and is shown, while one more column makes 64,008,000 and is refused.
        QTest::newRow("8000 × 8000") << "huge" << true;
        QTest::newRow("8001 × 8000") << "tooManyPixels" << false;
        QTest::newRow("EXIF-rotated JPEG") << "rotated" << true;
        QTest::newRow("WebP") << "webp" << true;
        QTest::newRow("garbage") << "garbage" << false;
        QTest::newRow("exactly 20 MiB") << "exactLimit" << true;
        QTest::newRow("20 MiB + 1, announced") << "overLimit" << false;
        // Without an announced length the excess only shows while the bytes arrive, so this row
        // exercises a different check from the one above.
        QTest::newRow("20 MiB + 1, streamed") << "overLimitStreamed" << false;
        QTest::newRow("302") << "redirect" << false;
    }
    void faultCovers()
    {
        QFETCH(QString, kind);
        QFETCH(bool, shown);
        CatalogueImagePipeline pipeline(folder());
        const QUrl cover = url(m_faults[kind].toString());
        const auto image = load(pipeline, cover, {320, 128});
        // Must stay ahead of the checks on the picture's size: a mismatch returns here, so image
        // isn't null when the rows that expect a picture dereference it.
        QCOMPARE(bool(image), shown);
        QCOMPARE(pipeline.cache().count(), shown ? 1 : 0);
        QCOMPARE(pipeline.loadsPending(), 0);
        if (kind == u"rotated"_s)
            QVERIFY2(image->image.height() > image->image.width(), "shown upright");
        // Filling a 320 × 128 box takes the larger of the two scales, 320/8000 = 0.04, so the
        // square becomes 320 × 320 and overhangs the box in height.
        if (kind == u"huge"_s)
            QCOMPARE(image->image.size(), QSize(320, 320));
        // A redirect is never followed.
        for (const auto &request : coverRequests())
            QVERIFY(!request.path.startsWith(m_faults[u"redirectTarget"_s].toString()));
    }

    void failureLeavesNothingBehind()
    {
        CatalogueImagePipeline pipeline(folder());
        const QUrl garbage = url(m_faults[u"garbage"_s].toString());
        QVERIFY(!load(pipeline, garbage));
        QCOMPARE(pipeline.cache().count(), 0);
        QVERIFY(!load(pipeline, garbage)); // tried again, not remembered as failed
        QCOMPARE(pipeline.loadsPending(), 0);
    }

    void silenceIsAFailure()
    {
        const QString cover = keyCovers(1).value(0);
        ServiceDouble::Answer slow;
        slow.path = cover;
        slow.hold = true; // the double answers itself, after the test
        slow.gate = u"cover"_s;
        m_service.program(slow);
        CatalogueImagePipeline pipeline(folder());
        Pending<CatalogueImagePipeline::Result> pending(pipeline.image(url(cover), {320, 128}));
        // The request has to be under way before the clock moves, otherwise the time could pass
        // before the idle limit starts to count.
        QTRY_COMPARE(coverRequests().size(), 1);
        m_clock.advance(CatalogueImagePipeline::idleTimeoutMs - 1000);
        // Real time, not the fake clock: it lets the event loop deliver a time-out that fired too
        // early. The next step of one second then reaches the limit exactly.
        QTest::qWait(50);
        QVERIFY(!pending.done());
        m_clock.advance(1000);
        QVERIFY(pending.wait());
        // The time-out ends the load normally with a null picture instead of leaving the caller
        // waiting.
        QVERIFY(!pending.value());
        m_service.openGate(u"cover"_s);
    }

    void diskCacheServesARestart()
    {
        const QStringList covers = keyCovers(3);
        {
            // The inner scope destroys this pipeline and its memory cache, so the second one can
            // only find the pictures in the folder.
            CatalogueImagePipeline pipeline(folder());
            for (const QString &cover : covers)
                QVERIFY(load(pipeline, url(cover)));
        }
        QCOMPARE(coverRequests().size(), 3);
        // Qt reports rights for owner, current user, group and others, one hex digit each. The
        // mask keeps all four, so equality also proves that group and others have none.
        QCOMPARE(QFileInfo(folder()).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        CatalogueImagePipeline restarted(folder());
        for (const QString &cover : covers)
            QVERIFY(load(restarted, url(cover)));
        QCOMPARE(coverRequests().size(), 3);
    }

    void downloadsAndDecodesAreBounded()
    {
        const QStringList covers = keyCovers(30);
        QCOMPARE(covers.size(), 30);
        CatalogueImagePipeline pipeline(folder());
        int mostDownloads = 0;
        int mostDecodes = 0;
        connect(&pipeline, &CatalogueImagePipeline::activityChanged, this, [&] {
            mostDownloads = std::max(mostDownloads, pipeline.downloadSlotsTaken());
            mostDecodes = std::max(mostDecodes, pipeline.decodesRunning());
        });
        QList<Pending<CatalogueImagePipeline::Result>> loads;
        for (const QString &cover : covers)
            loads.append(Pending<CatalogueImagePipeline::Result>(pipeline.image(url(cover), {320, 128})));
        // Checked before the event loop runs: of the 30 loads, the first four hold the slots and
        // 26 wait.
        QCOMPARE(pipeline.downloadSlotsTaken(), CatalogueImagePipeline::maxDownloads);
        QCOMPARE(pipeline.downloadsQueued(), 26);
        for (const auto &pending : loads)
            QVERIFY(pending.wait());
        // Downloads must reach their bound, since more loads wait than there are slots. How many
        // decodes overlap depends on timing, so for them only the upper bound is checked.
        QCOMPARE(mostDownloads, CatalogueImagePipeline::maxDownloads);
        QVERIFY(mostDecodes <= CatalogueImagePipeline::maxDecodes);
        // The newest request goes first once a slot frees, the oldest that
        // had to wait goes last (the double logs in arrival order, which new
        // connections may shuffle a little).
        const auto sent = coverRequests();
        QCOMPARE(sent.size(), 30);
        const auto position = [&sent](const QString &path) {
            for (qsizetype i = 0; i < sent.size(); ++i)
                if (sent[i].path == path)
                    return i;
            // The cast keeps both returns of the lambda the same type; a plain -1 would be an int
            // and wouldn't compile.
            return qsizetype(-1);
        };
        // Ideally the first four covers take positions 0 to 3 and the newest comes next at 4, so
        // "below 6" leaves one place of slack. covers[4], the oldest that waited, would ideally be
        // at 29 and may arrive as early as 24.
        QVERIFY2(position(covers.last()) < 6, qPrintable(QString::number(position(covers.last()))));
        QVERIFY2(position(covers[4]) >= 24, qPrintable(QString::number(position(covers[4]))));
    }

    void loadsNobodyWaitsForAreDropped()
    {
        const QStringList covers = keyCovers(20);
        CatalogueImagePipeline pipeline(folder());
        const CancelToken cancel = CancelToken::make();
        QList<Pending<CatalogueImagePipeline::Result>> loads;
        for (const QString &cover : covers)
            loads.append(Pending<CatalogueImagePipeline::Result>(pipeline.image(url(cover), {320, 128}, cancel)));
        // All 20 loads share this token, and it is cancelled before the event loop has run, while
        // most of them are still queued.
        cancel.cancel();
        for (const auto &pending : loads) {
            QVERIFY(pending.wait());
            QVERIFY(!pending.value());
        }
        // Callers get their null result without waiting for the pipeline to tidy up, so its
        // counters are polled separately.
        QTRY_COMPARE(pipeline.loadsPending(), 0);
        QTRY_COMPARE(pipeline.downloadSlotsTaken(), 0);
        QTest::qWait(300);
        // Loads that already held a slot may have reached the double. The queued ones must not,
        // even after the extra wait.
        QVERIFY(coverRequests().size() <= CatalogueImagePipeline::maxDownloads);
        QCOMPARE(pipeline.cache().count(), 0);
    }

    void aStartedDecodeFinishesForTheCache()
    {
        CatalogueImagePipeline pipeline(folder());
        const QUrl huge = url(m_faults[u"huge"_s].toString());
        const CancelToken cancel = CancelToken::make();
        Pending<CatalogueImagePipeline::Result> pending(pipeline.image(huge, {320, 128}, cancel));
        // Cancelling any sooner would drop the download instead; the decode has to be running for
        // this case.
        QTRY_COMPARE_WITH_TIMEOUT(pipeline.decodesRunning(), 1, 20000);
        cancel.cancel();
        QVERIFY(pending.wait());
        QVERIFY(!pending.value());
        // The caller has already received null, yet the picture still lands in memory under its
        // usual key, ready for the next request with the same box.
        QTRY_VERIFY_WITH_TIMEOUT(pipeline.cache().contains(huge.toString() + u"|320x128"_s), 30000);
    }
};

WALLET_TEST_MAIN(CatalogueCoversTest)
#include "tst_cataloguecovers.moc"
