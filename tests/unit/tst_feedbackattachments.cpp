// Feedback attachments: reading chosen files within the limits, pasted images,
// and the message rules counted in user-perceived characters.
#include "TaskRunner.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "features/account/FeedbackAttachments.h"
#include "features/account/FeedbackMessage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Writes size copies of fill to name inside dir and returns the full path, or an empty string if
// the file cannot be opened. A size of 0 still creates the file, which the "empty file" row relies
// on. The QFile closes on return, so the bytes are on disk before a caller reads the path.
QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size, char fill = 'a')
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QByteArray(size, fill));
    return path;
}

// Builds a list entry with no file behind it. The limits look at the number of entries and their
// byte counts, so filler bytes do; the id is fresh on each call.
FeedbackAttachment attached(const QString &name, qint64 size)
{
    return FeedbackAttachment{QUuid::createUuid(), name, QByteArray(size, 'x')};
}

// The QBuffer writes straight into bytes, so the array is filled once save() returns. The default
// 4 by 3 size is what pastes() expects after decoding a converted TIFF.
QByteArray imageBytes(const char *format, int width = 4, int height = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture that PNG cannot shrink much.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A fixed start makes each call with the same size return the same picture, so an encoded
    // length measured once can be compared with later encodings.
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the overflow is intended. The
            // whole state becomes the pixel, alpha included.
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, state);
        }
    }
    return image;
}

// Compares just the eight signature bytes; whether the rest decodes is left to the caller. The
// \x89 escape ends at P because P is no hex digit.
bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

// Typed as qint64 so that sums such as 2 * MiB + 1 fit the braced QList<qint64> rows and the byte
// totals without a conversion.
constexpr qint64 MiB = 1024 * 1024;

} // namespace

// Covers attachments from two sources, chosen files and the clipboard, then the rules for the
// message text. Three limits recur: 3 files, 2 MiB for one file and 4 MiB for all together. Most
// cases sit in pairs, one exactly on a limit and one just past it, so a changed comparison
// operator shows up as a failed row.
class FeedbackAttachmentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots. Russian has to be set here because
    // pastingRespectsTheListLimits() compares a refusal with a Russian literal.
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(u"ru"_s);
    }

    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        for (const char *ext : {"png", "jpg", "jpeg", "webp", "heic", "heif", "pdf", "txt", "log"})
            QTest::addRow("%s", ext) << u"file."_s + QLatin1String(ext) << true;
        QTest::newRow("capitals") << u"REPORT.PDF"_s << true;
        QTest::newRow("mixed case") << u"shot.JpEg"_s << true;
        // The part after the last dot decides, so this name counts as txt, and a.txt.zip below
        // counts as zip.
        QTest::newRow("last extension counts") << u"a.exe.txt"_s << true;
        QTest::newRow("not allowed") << u"a.exe"_s << false;
        QTest::newRow("allowed then another") << u"a.txt.zip"_s << false;
        QTest::newRow("no extension") << u"notes"_s << false;
        QTest::newRow("trailing dot") << u"notes."_s << false;
        // A name whose only dot comes first counts as having no extension, although "pdf" follows
        // the dot.
        QTest::newRow("hidden name only") << u".pdf"_s << false;
        QTest::newRow("gif") << u"a.gif"_s << false;
    }

    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        QCOMPARE(FeedbackAttachments::hasAllowedExtension(name), allowed);
    }

    // names and sizes run in parallel by index, and startingTotal stands for the bytes already
    // attached. An error of -1 means the selection must be read; 0 or more is the expected
    // FeedbackFileError.
    void readsWithinTheLimits_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<qint64>("startingTotal");
        QTest::addColumn<int>("error"); // -1: read
        const int invalid = int(FeedbackFileError::Invalid);
        const int large = int(FeedbackFileError::Large);
        QTest::newRow("one byte") << QStringList{u"a.txt"_s} << QList<qint64>{1} << qint64(0) << -1;
        QTest::newRow("exactly 2 MiB") << QStringList{u"a.pdf"_s} << QList<qint64>{2 * MiB} << qint64(0) << -1;
        QTest::newRow("capital extension") << QStringList{u"A.PDF"_s} << QList<qint64>{10} << qint64(0) << -1;
        // Emptiness is reported with the same error as excess size, so a file's accepted range is
        // 1 to 2,097,152 bytes.
        QTest::newRow("empty file") << QStringList{u"a.txt"_s} << QList<qint64>{0} << qint64(0) << large;
        QTest::newRow("2 MiB and a byte") << QStringList{u"a.pdf"_s} << QList<qint64>{2 * MiB + 1} << qint64(0) << large;
        QTest::newRow("no extension") << QStringList{u"notes"_s} << QList<qint64>{10} << qint64(0) << invalid;
        QTest::newRow("wrong extension") << QStringList{u"a.zip"_s} << QList<qint64>{10} << qint64(0) << invalid;
        // 4 MiB is 4,194,304 bytes, and 3,000,000 + 1,194,304 reaches it exactly. The next row
        // adds one byte and must be refused.
        QTest::newRow("fills the 4 MiB exactly") << QStringList{u"a.png"_s} << QList<qint64>{1'194'304} << qint64(3'000'000) << -1;
        QTest::newRow("a byte past 4 MiB") << QStringList{u"a.png"_s} << QList<qint64>{1'194'305} << qint64(3'000'000) << large;
        // Each file is below 2 MiB, and the first two make 4,000,000, still below 4,194,304. The
        // third brings the total to 6,000,000, so only the running total can refuse this
        // selection.
        QTest::newRow("third of three big ones") << QStringList{u"a.png"_s, u"b.png"_s, u"c.png"_s}
                                                 << QList<qint64>{2'000'000, 2'000'000, 2'000'000} << qint64(0) << large;
        QTest::newRow("second is wrong") << QStringList{u"a.png"_s, u"b.doc"_s} << QList<qint64>{5, 5} << qint64(0) << invalid;
        // Neither the names nor the sizes are sorted, so a result reordered by either would fail
        // the index by index comparison.
        QTest::newRow("three in order") << QStringList{u"c.log"_s, u"a.jpg"_s, u"b.heic"_s} << QList<qint64>{3, 1, 2} << qint64(0) << -1;
    }

    void readsWithinTheLimits()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, sizes);
        QFETCH(qint64, startingTotal);
        QFETCH(int, error);
        QTemporaryDir dir;
        QStringList paths;
        // Each file gets its own letter (a, b, c), so contents attached to the wrong name are
        // noticed even where sizes match.
        for (qsizetype i = 0; i < names.size(); ++i)
            paths.append(makeFile(dir, names[i], sizes[i], char('a' + i)));

        const auto result = FeedbackAttachments::readFiles(paths, startingTotal);
        if (error >= 0) {
            QVERIFY(!result.ok());
            QCOMPARE(int(*result.error), error);
            QVERIFY(result.files.isEmpty()); // the whole selection is dropped
            return;
        }
        QVERIFY(result.ok());
        QCOMPARE(result.files.size(), names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            QCOMPARE(result.files[i].name, names[i]);
            QCOMPARE(result.files[i].data, QByteArray(sizes[i], char('a' + i)));
            // Checks that an id was given, not that the ids differ from each other.
            QVERIFY(!result.files[i].id.isNull());
        }
    }

    // The three names all carry allowed extensions, so the refusals come from what the paths lead
    // to and not from the extension rule.
    void refusesWhatIsNotARegularFile()
    {
        QTemporaryDir dir;
        // A folder, a named pipe (opening one must not hang) and a missing file.
        QVERIFY(QDir(dir.path()).mkdir(u"folder.pdf"_s));
        const QString pipe = dir.filePath(u"pipe.txt"_s);
        // Nothing has the other end of this pipe open, and a blocking open for reading waits for a
        // writer. The type therefore has to be known before the path is opened in that way.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const auto folder = FeedbackAttachments::readFiles({dir.filePath(u"folder.pdf"_s)}, 0);
        QCOMPARE(folder.error, FeedbackFileError::Large);
        const auto fifo = FeedbackAttachments::readFiles({pipe}, 0);
        QCOMPARE(fifo.error, FeedbackFileError::Large);
        const auto missing = FeedbackAttachments::readFiles({dir.filePath(u"missing.txt"_s)}, 0);
        // A missing path has its own error; the folder and the pipe above share Large with files
        // of the wrong size.
        QCOMPARE(missing.error, FeedbackFileError::Unreadable);
    }

    void refusesAFileWhoseContentsDifferFromItsSize()
    {
        // sysfs files claim a page of bytes and hold a few: the short read
        // is a mismatch with the measured size.
        const QString source = u"/sys/kernel/mm/transparent_hugepage/enabled"_s;
        // The case needs a kernel that offers this entry and reports a size above zero for it;
        // elsewhere the test is skipped, not failed.
        QFileInfo info(source);
        if (!info.exists() || info.size() <= 0)
            QSKIP("no sysfs file with a claimed size");
        QTemporaryDir dir;
        // The source is called "enabled", without an extension, and would be refused as Invalid
        // before its contents mattered. The link lends it a .txt name.
        const QString link = dir.filePath(u"status.txt"_s);
        QVERIFY(QFile::link(source, link));
        const auto result = FeedbackAttachments::readFiles({link}, 0);
        QCOMPARE(result.error, FeedbackFileError::Large);
        QVERIFY(result.files.isEmpty());
    }

    // Repeats one accepted and one refused read through the background variant, to show that its
    // result carries the same files and errors as readFiles().
    void readsOnAWorker()
    {
        QTemporaryDir dir;
        const QString path = makeFile(dir, u"log.txt"_s, 1000);
        const auto pending = runTask(FeedbackAttachments::readFilesInBackground({path}, 0));
        QVERIFY2(pending.succeeded(), pending.outcome());
        QVERIFY(pending.value().ok());
        QCOMPARE(pending.value().files.size(), 1);
        QCOMPARE(pending.value().files[0].data.size(), 1000);

        // The same file was accepted a moment ago; only the starting total differs. With 4 MiB
        // already used, no room is left for its 1000 bytes.
        const auto refused = runTask(FeedbackAttachments::readFilesInBackground({path}, 4 * MiB));
        QCOMPARE(refused.value().error, FeedbackFileError::Large);
    }

    // The first argument is the number already attached, the second the number being added, and
    // their sum may reach 3: 0 + 3 and 2 + 1 pass, 2 + 2 and 0 + 4 do not.
    void countsBeforeReading()
    {
        QVERIFY(FeedbackAttachments::admits(0, 3));
        QVERIFY(FeedbackAttachments::admits(2, 1));
        QVERIFY(!FeedbackAttachments::admits(2, 2));
        QVERIFY(!FeedbackAttachments::admits(0, 4));
        QCOMPARE(FeedbackAttachments::totalBytes({attached(u"a"_s, 5), attached(u"b"_s, 7)}), qint64(12));
    }

    void pastes_data()
    {
        QTest::addColumn<QString>("format");   // "" : image data only; "none": text only
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("attachedBefore"); // attachments of 1 000 bytes in the list
        QTest::addColumn<QString>("name");      // empty: refused with the attach text
        const QByteArray png = imageBytes("PNG");
        QTest::newRow("PNG as it is") << u"image/png"_s << png << 0 << u"photo-1.png"_s;
        // An image/png item without bytes is refused, though PNG bytes are otherwise passed on
        // unchanged.
        QTest::newRow("empty PNG item") << u"image/png"_s << QByteArray() << 0 << QString();
        QTest::newRow("TIFF converted") << u"image/tiff"_s << imageBytes("TIFF") << 0 << u"photo-1.png"_s;
        QTest::newRow("image data converted") << QString() << QByteArray() << 0 << u"photo-1.png"_s;
        // The number is the length of the list plus one, whatever the entries are called: the
        // entry already there is a.pdf.
        QTest::newRow("numbered after the list") << u"image/png"_s << png << 1 << u"photo-2.png"_s;
        QTest::newRow("text only") << u"none"_s << QByteArray() << 0 << QString();
        QTest::newRow("broken TIFF") << u"image/tiff"_s << QByteArray("not an image") << 0 << QString();
        // Filler is enough here because image/png bytes are handed on without being decoded; only
        // their length is being tested.
        QTest::newRow("exactly 2 MiB") << u"image/png"_s << QByteArray(2 * MiB, 'p') << 0 << u"photo-1.png"_s;
        QTest::newRow("over 2 MiB") << u"image/png"_s << QByteArray(2 * MiB + 1, 'p') << 0 << QString();
    }

    void pastes()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(int, attachedBefore);
        QFETCH(QString, name);
        QMimeData mime;
        // Each branch fills the clipboard differently: text alone, a QImage as Qt's own image
        // data, or raw bytes under a MIME type. The QImage is 5 by 6 and the encoded pictures 4 by
        // 3, so the size checked at the end tells which source was used.
        if (format == u"none"_s)
            mime.setText(u"just text"_s);
        else if (format.isEmpty())
            mime.setImageData(QImage(5, 6, QImage::Format_ARGB32));
        else
            mime.setData(format, bytes);
        QList<FeedbackAttachment> files;
        for (int i = 0; i < attachedBefore; ++i)
            files.append(attached(u"a.pdf"_s, 1000));

        const auto result = FeedbackAttachments::paste(files, [&] { return &mime; });
        if (name.isEmpty()) {
            QVERIFY(!result.attachment);
            QCOMPARE(result.error, FeedbackAttachments::attachFailureText());
            return;
        }
        QVERIFY2(result.attachment, qPrintable(result.error));
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.attachment->name, name);
        // PNG input must come back byte for byte. Converted input has no fixed bytes to compare,
        // so its signature and dimensions are checked instead.
        if (format == u"image/png"_s) {
            QCOMPARE(result.attachment->data, bytes);
        } else {
            QVERIFY(isPng(result.attachment->data));
            const QImage image = QImage::fromData(result.attachment->data, "PNG");
            QCOMPARE(image.size(), format.isEmpty() ? QSize(5, 6) : QSize(4, 3));
        }
    }

    // A pasted TIFF is decoded through an image reader with its usual
    // 128 MiB limit: a picture whose header asks for more (144 MiB here,
    // plain grey, so its PNG would be small) is refused before it is
    // decoded.
    void aPastedTiffOverTheReadersLimitIsRefused()
    {
        // One byte per pixel: 12288 * 12288 is 150,994,944 bytes, or 144 MiB, above the 128 MiB
        // the reader may allocate.
        QImage grey(12288, 12288, QImage::Format_Grayscale8);
        QVERIFY(!grey.isNull());
        grey.fill(128);
        QByteArray tiff;
        QBuffer buffer(&tiff);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QImageWriter writer(&buffer, "tiff");
        // Compression shrinks the single grey tone to a small file; uncompressed, it would fail
        // the check on tiff.size() below.
        writer.setCompression(1);
        QVERIFY(writer.write(grey));
        // Releases the 144 MiB picture before the paste, since only the encoded bytes are needed
        // from here on.
        grey = QImage();
        QVERIFY(tiff.size() < 4 * MiB);
        QMimeData mime;
        mime.setData(u"image/tiff"_s, tiff);
        // Has to be registered before the paste. Qt Test also fails the test if the message never
        // arrives, so this line proves that the reader's own limit caused the refusal.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"exceeds the current allocation limit of 128 megabytes"_s));
        const auto result = FeedbackAttachments::paste({}, [&] { return &mime; });
        QVERIFY(!result.attachment);
        QCOMPARE(result.error, FeedbackAttachments::attachFailureText());
    }

    void pastingRespectsTheListLimits()
    {
        QMimeData mime;
        mime.setData(u"image/png"_s, imageBytes("PNG"));
        int asked = 0;
        // Counts how often the clipboard is asked for. It returns the address of mime, so data set
        // on mime later is what the next call sees.
        const auto clipboard = [&] { ++asked; return &mime; };

        // Three already: refused without looking at the clipboard.
        const auto full = FeedbackAttachments::paste({attached(u"a"_s, 1), attached(u"b"_s, 1), attached(u"c"_s, 1)}, clipboard);
        QVERIFY(!full.attachment);
        QCOMPARE(full.error, FeedbackAttachments::tooManyText());
        QCOMPARE(full.error, u"Можно прикрепить до 3 файлов."_s);
        // The count of files alone settles the refusal, so the clipboard function must not have
        // run.
        QCOMPARE(asked, 0);

        // The total of the list and the image above 4 MiB.
        mime.setData(u"image/png"_s, QByteArray(MiB, 'p'));
        // 2 MiB + (1 MiB + 1) + 1 MiB is one byte above 4 MiB. The next call drops that byte and
        // lands on the limit exactly.
        const auto over = FeedbackAttachments::paste({attached(u"a"_s, 2 * MiB), attached(u"b"_s, MiB + 1)}, clipboard);
        QCOMPARE(over.error, FeedbackAttachments::attachFailureText());
        const auto fits = FeedbackAttachments::paste({attached(u"a"_s, 2 * MiB), attached(u"b"_s, MiB)}, clipboard);
        QVERIFY(fits.attachment);
        QCOMPARE(fits.attachment->name, u"photo-3.png"_s);

        // A picture is encoded only up to what the list leaves of the total
        // (and of a file's limit): past it, nothing is attached.
        QMimeData picture;
        picture.setImageData(noise(64, 64));
        // Measures the encoded length with an empty list. The cases below are built around this
        // number because the exact PNG size depends on the encoder.
        const qint64 encoded = FeedbackAttachments::paste({}, [&] { return &picture; }).attachment->data.size();
        QVERIFY(encoded > 1000);
        // Leaves exactly encoded bytes free: 4 MiB - 2 MiB - (2 MiB - encoded). The second list,
        // tooFull, leaves one byte less.
        const QList<FeedbackAttachment> nearlyFull{attached(u"a"_s, 2 * MiB), attached(u"b"_s, 2 * MiB - encoded)};
        QCOMPARE(FeedbackAttachments::paste(nearlyFull, [&] { return &picture; }).attachment->data.size(), encoded);
        const QList<FeedbackAttachment> tooFull{attached(u"a"_s, 2 * MiB), attached(u"b"_s, 2 * MiB - encoded + 1)};
        QCOMPARE(FeedbackAttachments::paste(tooFull, [&] { return &picture; }).error, FeedbackAttachments::attachFailureText());
        // The limit passed to pngFrom() is inclusive: a length equal to it is returned, and one
        // byte less gives no value.
        QVERIFY(!FeedbackAttachments::pngFrom(&picture, encoded - 1));
        QCOMPARE(FeedbackAttachments::pngFrom(&picture, encoded)->size(), encoded);

        // No clipboard at all.
        QCOMPARE(FeedbackAttachments::paste({}, [] { return static_cast<const QMimeData *>(nullptr); }).error,
                 FeedbackAttachments::attachFailureText());
    }

    // Expected counts are user-perceived characters, which differ from QString::size() in the
    // emoji, flag, combining mark and CRLF rows. Values are wrapped in qsizetype because a row's
    // type must match its column's.
    void graphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("latin") << u"hello"_s << qsizetype(5);
        QTest::newRow("cyrillic") << u"привет"_s << qsizetype(6);
        QTest::newRow("skin tone") << u"👍🏽"_s << qsizetype(1);
        // Four people at two code units each, plus three joiners, make 11 code units but a single
        // character.
        QTest::newRow("family") << u"👨‍👩‍👧‍👦"_s << qsizetype(1);
        // Four regional indicators pair up into two flags, so neither 4 nor 1 would be right.
        QTest::newRow("flag") << u"🇷🇺🇦🇪"_s << qsizetype(2);
        QTest::newRow("combining mark") << u"e\u0301e"_s << qsizetype(2);
        QTest::newRow("CRLF is one") << u"a\r\nb"_s << qsizetype(3);
        QTest::newRow("arabic") << u"مرحبا"_s << qsizetype(5);
    }

    void graphemes()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QCOMPARE(FeedbackMessage::graphemeCount(text), count);
    }

    void messageLimit()
    {
        const QString long6000 = QString(6000, u'я');
        QCOMPARE(FeedbackMessage::limited(long6000), QString(5000, u'я'));
        QCOMPARE(FeedbackMessage::limited(u"short"_s), u"short"_s);

        // Cut between characters, never inside one: 4999 letters and emoji.
        const QString emoji = u"👍🏽"_s;
        // 4999 letters and 10 emoji are 5009 characters. The cut keeps one whole emoji as the
        // 5000th, giving 5003 code units, since each emoji takes four.
        QString mixed = QString(4999, u'a');
        for (int i = 0; i < 10; ++i)
            mixed += emoji;
        const QString cut = FeedbackMessage::limited(mixed);
        QCOMPARE(cut, QString(4999, u'a') + emoji);
        QCOMPARE(FeedbackMessage::graphemeCount(cut), qsizetype(5000));

        // 5000 emoji fit although they take 20 000 code units.
        QString emojis;
        for (int i = 0; i < 5000; ++i)
            emojis += emoji;
        QCOMPARE(FeedbackMessage::limited(emojis), emojis);
        // One emoji past the limit must vanish completely; keeping any part of it would make the
        // size larger.
        QCOMPARE(FeedbackMessage::limited(emojis + emoji).size(), emojis.size());
    }

    // Sending needs at least ten user-perceived characters after trimming, and neither busy nor
    // reading set. White space at the ends never helps to reach ten.
    void sendRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("reading");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ten spaces") << QString(10, u' ') << false << false << false;
        QTest::newRow("nine letters") << u"abcdefghi"_s << false << false << false;
        QTest::newRow("ten letters") << u"abcdefghij"_s << false << false << true;
        QTest::newRow("ten letters in spaces and lines") << u"  \n abcdefghij \t\n"_s << false << false << true;
        QTest::newRow("nine letters padded") << u"     abcdefghi     "_s << false << false << false;
        QTest::newRow("ten emoji") << QString(u"👍🏽"_s).repeated(10) << false << false << true;
        // Nine emoji take 36 code units, well over ten, and are still too few, so code units
        // cannot be what is counted.
        QTest::newRow("nine emoji in twenty units") << QString(u"👍🏽"_s).repeated(9) << false << false << false;
        // Eleven characters with the no-break spaces, nine once they are trimmed.
        QTest::newRow("no-break spaces trimmed") << u"\u00A0abcdefghi\u00A0"_s << false << false << false;
        QTest::newRow("busy") << u"abcdefghij"_s << true << false << false;
        QTest::newRow("reading") << u"abcdefghij"_s << false << true << false;
    }

    void sendRule()
    {
        QFETCH(QString, message);
        QFETCH(bool, busy);
        QFETCH(bool, reading);
        QFETCH(bool, enabled);
        QCOMPARE(FeedbackMessage::canSend(message, busy, reading), enabled);
    }
};

WALLET_TEST_GUILESS_MAIN(FeedbackAttachmentsTest)
#include "tst_feedbackattachments.moc"
