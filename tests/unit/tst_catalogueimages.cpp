// The cover pipeline's rules that need no network: which addresses are
// fetched, the pixel boxes, the decoder's size checks, orientation and
// scaling, and the bounded memory cache.
#include "TestMain.h"

#include "features/catalogue/CatalogueImageCache.h"
#include "features/catalogue/CatalogueImageDecoder.h"
#include "features/catalogue/CatalogueImageRules.h"
#include "store/WalletService.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>
#include <thread>

namespace {

// A full 64-digit lower-case name. The refused rows cut it, raise its case or put something else
// inside it.
const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Encodes in memory, so the decoder tests need no picture files. The result of save() is not
// checked: a format Qt cannot write leaves too few bytes for the later decode check to pass.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A JPEG with an EXIF orientation (6: turn a quarter clockwise to show).
QByteArray orientedJpeg(const QImage &stored, int orientation)
{
    QByteArray jpeg = encoded(stored, "JPEG");
    // The length is passed explicitly because the block contains zero bytes, at which a plain C
    // string would end. The literal is split after \x22 because the E that follows would be read
    // as another hex digit.
    QByteArray app1("\xFF\xE1\x00\x22" "Exif\0\0" "MM\0\x2A\0\0\0\x08" "\0\x01" "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0" "\0\0\0\0", 36);
    // Byte 29 holds the 6 of the template. Only this low byte is replaced, which is enough for the
    // EXIF orientations 1 to 8.
    app1[29] = char(orientation);
    // Offset 2 is just behind the two-byte start marker that opens a JPEG, where readers look for
    // the EXIF segment.
    return jpeg.insert(2, app1);
}

// A PNG of nothing but its header: the size reads, the pixels do not.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The chunk starts with its type because the PNG checksum covers type and data but not the
    // length field.
    QByteArray chunk("IHDR");
    // PNG numbers are big-endian, so the highest byte goes first: 8001 is 0x1F41 and is written 00
    // 00 1F 41.
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char(v >> shift));
    chunk.append("\x08\x02\x00\x00\x00", 5);
    // The signature is followed by the data length 0x0d = 13: four bytes of width, four of height
    // and the five appended above.
    QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += chunk;
    // A bitwise CRC-32 as PNG defines it: start with all ones, reduce eight times per byte,
    // complement at the end. A wrong checksum could get the header itself rejected, and then the
    // size check would not be reached.
    const quint32 crc = ~[&] {
        quint32 c = 0xffffffffu;
        for (char byte : chunk) {
            // The cast stops a negative char from being sign-extended over the upper 24 bits.
            c ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        return c;
    }();
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char(crc >> shift));
    return png;
}

// The pixels are left unset, since the cache tests look only at keys, counts and byte costs.
std::shared_ptr<const CatalogueDecodedImage> picture(int width, int height)
{
    auto decoded = std::make_shared<CatalogueDecodedImage>();
    decoded->image = QImage(width, height, QImage::Format_RGB32);
    return decoded;
}

} // namespace

// Qt Test runs initTestCase once before the other slots. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row.
class CatalogueImagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before any address check, because the expected addresses are all built on
        // this host.
        WalletService::overrideBaseForTests(QStringLiteral("https://velmorrant.example"));
    }

    // Each refused row departs from the canonical address in a single respect, so a failure points
    // at the one rule that broke.
    void accepts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        const QString base = QStringLiteral("https://velmorrant.example/catalogue-covers/");
        QTest::newRow("canonical") << base + hex + ".png?v=20261105-media" << true;
        QTest::newRow("jpeg") << base + hex + ".jpeg?v=20261105-media" << true;
        QTest::newRow("webp") << base + hex + ".webp?v=20261105-media" << true;
        QTest::newRow("other version") << base + hex + ".png?v=1" << false;
        QTest::newRow("no query") << base + hex + ".png" << false;
        QTest::newRow("second query item") << base + hex + ".png?v=20261105-media&x=1" << false;
        QTest::newRow("fragment") << base + hex + ".png?v=20261105-media#top" << false;
        // 443 is the https default and leads to the same server, but the address must match in its
        // written form too.
        QTest::newRow("explicit port") << "https://velmorrant.example:443/catalogue-covers/" + hex + ".png?v=20261105-media" << false;
        QTest::newRow("plain http") << "http://velmorrant.example/catalogue-covers/" + hex + ".png?v=20261105-media" << false;
        QTest::newRow("other host") << "https://evil.example/catalogue-covers/" + hex + ".png?v=20261105-media" << false;
        QTest::newRow("user part") << "https://me@velmorrant.example/catalogue-covers/" + hex + ".png?v=20261105-media" << false;
        QTest::newRow("upper-case digits") << base + hex.toUpper() + ".png?v=20261105-media" << false;
        QTest::newRow("63 digits") << base + hex.left(63) + ".png?v=20261105-media" << false;
        QTest::newRow("PNG") << base + hex + ".PNG?v=20261105-media" << false;
        QTest::newRow("gif") << base + hex + ".gif?v=20261105-media" << false;
        QTest::newRow("extra segment") << base + "x/" + hex + ".png?v=20261105-media" << false;
        // The escape replaces one digit. Once decoded, the name is again 64 characters long, but
        // with a slash in the middle.
        QTest::newRow("encoded slash") << base + hex.left(32) + "%2F" + hex.mid(33) + ".png?v=20261105-media" << false;
    }
    void accepts()
    {
        QFETCH(QString, url);
        QTEST(CatalogueImageURL::accepts(QUrl(url)), "accepted");
    }

    void coverURL()
    {
        const auto url = CatalogueImageURL::coverURL("/catalogue-covers/" + hex + ".jpg");
        QVERIFY(url);
        QCOMPARE(url->toString(), "https://velmorrant.example/catalogue-covers/" + hex + ".jpg?v=20261105-media");
        // Whatever coverURL builds must pass the fetch check as well; the two rules have to change
        // together.
        QVERIFY(CatalogueImageURL::accepts(*url));
        // The path is neither trimmed nor repaired: a leading space, upper-case digits or a query
        // of its own gives no address, and neither does a null string.
        for (const QString &path : {"/covers/" + hex + ".png", "/catalogue-covers/" + hex + ".png?x=1",
                                    "/catalogue-covers/" + hex.toUpper() + ".png", " /catalogue-covers/" + hex + ".png",
                                    QString()})
            QVERIFY2(!CatalogueImageURL::coverURL(path), qPrintable(path));
    }

    // Sides round up to a multiple of 64 and stay within 64 to 16384. For 300.5, 300.5 / 64 is
    // about 4.7, so five steps give 320.
    void target_data()
    {
        QTest::addColumn<double>("pixels");
        QTest::addColumn<int>("side");
        QTest::newRow("0") << 0.0 << 64;
        QTest::newRow("1") << 1.0 << 64;
        QTest::newRow("64") << 64.0 << 64;
        QTest::newRow("65") << 65.0 << 128;
        QTest::newRow("300.5") << 300.5 << 320;
        QTest::newRow("1000.4") << 1000.4 << 1024;
        QTest::newRow("20000") << 20000.0 << 16384;
        QTest::newRow("1e9") << 1e9 << 16384;
        QTest::newRow("negative") << -50.0 << 64;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 64;
        // Infinity falls to the smallest side, unlike the merely huge 1e9, which is held at the
        // largest.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 64;
    }
    void target()
    {
        QFETCH(double, pixels);
        QTEST(CatalogueImageTarget::side(pixels), "side");
        // The height 256 is already four steps of 64 and so appears unchanged in the text.
        QCOMPARE(CatalogueImageTarget::make(pixels, 256).text(), QString::number(CatalogueImageTarget::side(pixels)) + "x256");
    }

    void decodeOrientation()
    {
        // Stored 3000 × 2000, shown 2000 × 3000: both ratios 0.128.
        QImage stored(3000, 2000, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        // The temporary painter is destroyed at the end of this statement, so painting is finished
        // before the image is encoded.
        QPainter(&stored).fillRect(0, 0, 300, 200, Qt::red); // top left as stored
        // The box is meant for the picture as shown. Fitting the stored 3000 × 2000 to it before
        // turning would give another size.
        const auto decoded = CatalogueImageDecoder::decode(orientedJpeg(stored, 6), {256, 384});
        QVERIFY(decoded);
        QCOMPARE(decoded->image.size(), QSize(256, 384));
        QVERIFY(decoded->decodedOnMainThread);
        // A quarter turn clockwise puts the stored top left at the top right.
        const QColor corner = decoded->image.pixelColor(250, 5);
        // The red block becomes 200 × 300 when turned and about 26 × 38 when scaled, so (250, 5)
        // lies well inside it. The limits are loose because JPEG is lossy.
        QVERIFY2(corner.red() > 200 && corner.blue() < 80, qPrintable(corner.name()));
    }

    void decodeFillsAndNeverEnlarges()
    {
        QImage wide(1200, 400, QImage::Format_RGB32);
        wide.fill(Qt::green);
        // Fill: the box 256 × 256 is covered in both directions.
        const auto filled = CatalogueImageDecoder::decode(encoded(wide, "PNG"), {256, 256});
        QVERIFY(filled);
        // The larger ratio wins: 256 / 400 = 0.64 against 256 / 1200 = 0.21, and 1200 × 0.64 =
        // 768.
        QCOMPARE(filled->image.size(), QSize(768, 256));
        // A box larger than the source keeps the source's size.
        const auto small = CatalogueImageDecoder::decode(encoded(wide.scaled(200, 100), "WEBP"), {640, 256});
        QVERIFY(small);
        QCOMPARE(small->image.size(), QSize(200, 100));
        QCOMPARE(small->cost(), qint64(small->image.bytesPerLine()) * 100);
    }

    void decodeRefuses()
    {
        QVERIFY(!CatalogueImageDecoder::decode(QByteArray("\x89PNG\r\n\x1a\n not a picture"), {64, 64}));
        QVERIFY(!CatalogueImageDecoder::decode(QByteArray(), {64, 64}));
        // The size is read from the header first: above 64 megapixels
        // nothing is decoded.
        QVERIFY(!CatalogueImageDecoder::decode(pngHeaderOnly(8001, 8000), {64, 64}));
        QVERIFY(!CatalogueImageDecoder::decode(pngHeaderOnly(0, 10), {64, 64}));
    }

    void decodeOffTheMainThread()
    {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QByteArray bytes = encoded(image, "PNG");
        std::shared_ptr<const CatalogueDecodedImage> decoded;
        std::thread worker([&] { decoded = CatalogueImageDecoder::decode(bytes, {64, 64}); });
        // Joining first makes the worker's write to the shared pointer visible here and keeps the
        // captured locals alive while it runs.
        worker.join();
        QVERIFY(decoded);
        QVERIFY(!decoded->decodedOnMainThread);
    }

    void cacheEvictsTheLeastRecentlyUsed()
    {
        // 100 × 100 RGB32: 40 000 bytes each.
        CatalogueImageCache cache(100'000, 3);
        cache.insert("a", picture(100, 100));
        cache.insert("b", picture(100, 100));
        // Without this lookup a would be the oldest entry and would be evicted in place of b.
        QVERIFY(cache.find("a")); // a is now the most recent
        cache.insert("c", picture(100, 100)); // over the cost: b goes
        QVERIFY(cache.contains("a"));
        QVERIFY(!cache.contains("b"));
        QVERIFY(cache.contains("c"));
        QCOMPARE(cache.cost(), 80'000);

        // Here the cost limit is far away, at 400 bytes a picture, so only the count of 2 can
        // force an eviction.
        CatalogueImageCache counted(1'000'000, 2);
        for (const char *key : {"a", "b", "c"})
            counted.insert(key, picture(10, 10));
        QCOMPARE(counted.count(), 2);
        QVERIFY(!counted.contains("a"));

        // Dearer than the whole limit: not kept, nothing evicted.
        cache.insert("huge", picture(200, 200));
        QVERIFY(!cache.contains("huge"));
        QCOMPARE(cache.count(), 2);
        // Replacing a key keeps one entry.
        cache.insert("a", picture(10, 10));
        QCOMPARE(cache.count(), 2);
        // The old cost of a must be taken off before the new one is added: c keeps its 40 000 and
        // a now counts 10 × 10 × 4 = 400.
        QCOMPARE(cache.cost(), 40'000 + 400);
    }
};

// The class is declared in a source file, so its moc output is included below rather than compiled
// separately.
WALLET_TEST_MAIN(CatalogueImagesTest)
#include "tst_catalogueimages.moc"
