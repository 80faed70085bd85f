#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;

// A file or pasted image that goes with a feedback request; held in memory
// for the life of the form only.
struct FeedbackAttachment
{
    QUuid id;       // identity of its row and of its removal
    QString name;   // the file's name, or "photo-N.png" for a pasted image
    QByteArray data;
};

// Why the reading of chosen files failed. Every kind shows the same text.
enum class FeedbackFileError {
    Invalid,    // an extension that is not allowed
    Large,      // not a regular file, a size out of range, the total passed, a short or long read
    Unreadable, // the file could not be opened or read
};

// The limits and the reading of feedback attachments. The reading opens each
// file once and checks the open descriptor: what is read is what was
// measured, and a file that grows after the check is never read past it.
namespace FeedbackAttachments {

inline constexpr int maxCount = 3;
inline constexpr qint64 maxFileBytes = 2 * 1024 * 1024;
inline constexpr qint64 maxTotalBytes = 4 * 1024 * 1024;

// The extensions a chosen file may have (lower case).
const QStringList &allowedExtensions();
// Whether the file name's extension, in lower case, is allowed.
bool hasAllowedExtension(const QString &fileName);
qint64 totalBytes(const QList<FeedbackAttachment> &files);
// Whether count more files may join the list (before anything is read).
bool admits(qsizetype attached, qsizetype count);

// Texts of the form's attachment error line.
QString tooManyText();
QString attachFailureText();
QString chooserFailureText();

struct ReadResult {
    QList<FeedbackAttachment> files; // in the order of the paths; empty on failure
    std::optional<FeedbackFileError> error;
    bool ok() const { return !error; }
};

// Reads the chosen files, all or none: each must be a regular file of 1 B to
// 2 MiB with an allowed extension, and the running total, from
// startingTotal, must stay within 4 MiB. Blocking; any thread.
ReadResult readFiles(const QStringList &paths, qint64 startingTotal);
// readFiles on a worker thread, awaited from the main thread.
QCoro::Task<ReadResult> readFilesInBackground(QStringList paths, qint64 startingTotal);

// The clipboard's image as PNG bytes of 1 to limit bytes: its PNG data as it
// is, else its image (TIFF included) encoded as PNG, the encoding stopped at
// the first byte past limit; none when it holds no image, the picture is
// empty or larger, or it cannot be converted.
std::optional<QByteArray> pngFrom(const QMimeData *mime, qint64 limit);

struct PasteResult {
    std::optional<FeedbackAttachment> attachment;
    QString error; // the error line's text when nothing was added
};
// A pasted image as the next attachment "photo-N.png", N being the count of
// files plus one, within the limits of chosen files: a fourth attachment, an
// empty picture, one over 2 MiB or one that takes the list past 4 MiB is
// refused. clipboard is asked only when the list has room; it may give
// nullptr.
PasteResult paste(const QList<FeedbackAttachment> &files, const std::function<const QMimeData *()> &clipboard);

} // namespace FeedbackAttachments
