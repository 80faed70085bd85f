#pragma once

#include <QByteArrayView>
#include <QString>

#include <stdexcept>

// A failure of AtomicFile, with the step it happened in: a caller tells
// "cannot write into that folder at all" (Create) from a failure on the way.
class AtomicFileError : public std::runtime_error
{
public:
    enum class Step { Create, Write, Commit };
    AtomicFileError(Step step, int error, const char *what);

    Step step() const { return m_step; }
    // The errno of the failed call.
    int error() const { return m_error; }

private:
    Step m_step;
    int m_error;
};

// Writes a file in place of another in one step: the bytes go to a hidden
// temporary in the target's folder, created owner-only (0600) and never
// opened over an existing file, then reach the disk (fsync) and are renamed
// onto the target. Until commit() the target is untouched; a failure at any
// step, or the writer's end without commit(), removes the temporary.
// Written in pieces, so a large file never has to be held whole.
//     AtomicFile file(target, QStringLiteral(".Dodazu-export-"));
//     file.open();                 // AtomicFileError(Create)
//     file.write(head);            // AtomicFileError(Write), as often as needed
//     file.commit();               // AtomicFileError(Commit)
// Blocking calls: use it from one thread at a time.
class AtomicFile
{
public:
    // The temporary is named prefix followed by a new upper-case UUID.
    AtomicFile(QString targetPath, QString temporaryPrefix);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    void open();
    void write(QByteArrayView bytes);
    // fsync, close, rename onto the target (replacing a file there), then a
    // best-effort fsync of the folder so the new name is durable too.
    void commit();
    // Closes and removes the temporary; errors ignored. Idempotent.
    void discard();

    const QString &targetPath() const { return m_target; }
    // Empty before open() and after commit() or discard().
    QString temporaryPath() const { return m_temporary; }
    bool isOpen() const { return m_fd >= 0; }

private:
    [[noreturn]] void fail(AtomicFileError::Step step, int error, const char *what);

    QString m_target;
    QString m_prefix;
    QString m_temporary;
    int m_fd = -1;
};
