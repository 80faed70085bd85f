#include "features/account/FeedbackAttachments.h"

#include "localization/L.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FeedbackAttachments {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads one chosen file, given the total of what is attached before it.
std::optional<FeedbackFileError> readOne(const QString &path, qint64 runningTotal, FeedbackAttachment &out)
{
    const QString name = QFileInfo(path).fileName();
    if (!hasAllowedExtension(name))
        return FeedbackFileError::Invalid;

    // Non-blocking, so that a pipe or device named like a document cannot
    // hang the open; fstat then refuses it.
    Descriptor file;
    const QByteArray native = QFile::encodeName(path);
    do {
        file.fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0)
        return FeedbackFileError::Unreadable;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        return FeedbackFileError::Unreadable;
    const qint64 size = status.st_size;
    if (!S_ISREG(status.st_mode) || size < 1 || size > maxFileBytes || runningTotal + size > maxTotalBytes)
        return FeedbackFileError::Large;

    // One byte more than measured: a file that grew meanwhile shows as a
    // mismatch instead of being read on.
    QByteArray data(size + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(file.fd, data.data() + got, static_cast<size_t>(data.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FeedbackFileError::Unreadable;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got != size)
        return FeedbackFileError::Large;
    data.truncate(size);
    out = FeedbackAttachment{QUuid::createUuid(), name, std::move(data)};
    return std::nullopt;
}

// A write-only buffer that refuses to grow past its limit: an encoder
// writing into it fails at the first byte too many instead of finishing a
// picture that could never be attached.
class BoundedBuffer final : public QIODevice
{
public:
    explicit BoundedBuffer(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    bool overflowed() const { return m_overflowed; }
    QByteArray take() { return std::move(m_bytes); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_overflowed || size > m_limit - m_bytes.size()) {
            m_overflowed = true;
            return -1;
        }
        m_bytes.append(data, size);
        return size;
    }

private:
    qint64 m_limit;
    bool m_overflowed = false;
    QByteArray m_bytes;
};

std::optional<QByteArray> encodedPng(const QImage &image, qint64 limit)
{
    if (image.isNull())
        return std::nullopt;
    BoundedBuffer buffer(limit);
    if (!image.save(&buffer, "PNG") || buffer.overflowed())
        return std::nullopt;
    return buffer.take();
}

// A pasted TIFF is decoded only when its picture fits in this many MiB.
constexpr int pastedTiffAllocationMiB = 128;

QImage decodedTiff(const QByteArray &tiff)
{
    QBuffer source;
    source.setData(tiff);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Refused from the size in its header, before the picture is decoded.
    reader.setAllocationLimit(pastedTiffAllocationMiB);
    return reader.read();
}

} // namespace

const QStringList &allowedExtensions()
{
    static const QStringList extensions{
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("log"),
    };
    return extensions;
}

bool hasAllowedExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "notes" and ".pdf" (a hidden file's whole name) have no extension.
    if (dot <= 0)
        return false;
    return allowedExtensions().contains(fileName.mid(dot + 1).toLower());
}

qint64 totalBytes(const QList<FeedbackAttachment> &files)
{
    qint64 total = 0;
    for (const FeedbackAttachment &file : files)
        total += file.data.size();
    return total;
}

bool admits(qsizetype attached, qsizetype count)
{
    return attached + count <= maxCount;
}

QString tooManyText()
{
    return L("Можно прикрепить до 3 файлов.");
}

QString attachFailureText()
{
    return L("Не удалось прикрепить файл. Проверьте формат и размер: до 2 МБ на файл и 4 МБ всего.");
}

QString chooserFailureText()
{
    return L("Не удалось прочитать файл.");
}

ReadResult readFiles(const QStringList &paths, qint64 startingTotal)
{
    ReadResult result;
    qint64 total = startingTotal;
    for (const QString &path : paths) {
        FeedbackAttachment attachment;
        if (const auto error = readOne(path, total, attachment)) {
            // All or none: what was read of this selection goes.
            return ReadResult{{}, error};
        }
        total += attachment.data.size();
        result.files.append(std::move(attachment));
    }
    return result;
}

namespace {
// Not in the co_await's statement: a capturing lambda there is destroyed
// twice (docs/contributing.md, "Temporaries in coroutine bodies").
QFuture<ReadResult> startReading(const QStringList &paths, qint64 startingTotal)
{
    return QtConcurrent::run([paths, startingTotal] { return readFiles(paths, startingTotal); });
}
} // namespace

QCoro::Task<ReadResult> readFilesInBackground(QStringList paths, qint64 startingTotal)
{
    QFuture<ReadResult> job = startReading(paths, startingTotal);
    ReadResult result = co_await job;
    co_return result;
}

std::optional<QByteArray> pngFrom(const QMimeData *mime, qint64 limit)
{
    if (!mime || limit < 1)
        return std::nullopt;
    const QString png = QStringLiteral("image/png");
    if (mime->hasFormat(png)) {
        // Measured before anything else is done with it; an empty item is
        // no picture.
        QByteArray bytes = mime->data(png);
        if (bytes.isEmpty() || bytes.size() > limit)
            return std::nullopt;
        return bytes;
    }
    for (const QString &tiff : {QStringLiteral("image/tiff"), QStringLiteral("image/x-tiff")}) {
        if (mime->hasFormat(tiff))
            return encodedPng(decodedTiff(mime->data(tiff)), limit);
    }
    if (mime->hasImage())
        return encodedPng(qvariant_cast<QImage>(mime->imageData()), limit);
    return std::nullopt;
}

PasteResult paste(const QList<FeedbackAttachment> &files, const std::function<const QMimeData *()> &clipboard)
{
    if (!admits(files.size(), 1))
        return {std::nullopt, tooManyText()};
    // The most this picture may take: a file's limit, and what the list
    // leaves of the total.
    const qint64 room = qMin(maxFileBytes, maxTotalBytes - totalBytes(files));
    const std::optional<QByteArray> png = pngFrom(clipboard ? clipboard() : nullptr, room);
    if (!png)
        return {std::nullopt, attachFailureText()};
    const QString name = QStringLiteral("photo-") + QString::number(files.size() + 1) + QStringLiteral(".png");
    return {FeedbackAttachment{QUuid::createUuid(), name, *png}, QString()};
}

} // namespace FeedbackAttachments
