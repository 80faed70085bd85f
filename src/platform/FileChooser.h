#pragma once

#include "platform/Cancellation.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What a file chooser came back with. Only local files are ever handed on:
// an address that is not one (a remote location offered by a desktop
// portal) makes the whole choice a failure.
struct FileChoice
{
    enum class Outcome {
        Chosen,    // paths holds at least one absolute local path
        Cancelled, // closed without a choice, or with nothing chosen
        Failed,    // the chooser could not be used, or chose a non-local address
    };
    Outcome outcome = Outcome::Cancelled;
    QStringList paths;

    bool chosen() const { return outcome == Outcome::Chosen; }
    static FileChoice cancelled() { return {Outcome::Cancelled, {}}; }
    static FileChoice failed() { return {Outcome::Failed, {}}; }
    // The choice of a dialog that was accepted with these addresses.
    static FileChoice fromUrls(const QList<QUrl> &urls);
};

// The platform's file chooser, asked from the main thread. Both calls suspend
// until the customer closes the chooser, or cancel is cancelled, which closes
// it as if the customer had (Cancelled); they never throw. saveFile() does
// not ask before an existing file is chosen: the caller asks before
// replacing it.
//     const FileChoice choice = co_await chooser->saveFile({.suggestedName = u"a.csv"_s});
//     if (!choice.chosen()) ...
class FileChooser
{
public:
    // Texts are the caller's, already in the interface language; an empty
    // one leaves the chooser's own.
    struct SaveOptions {
        QString title;
        QString suggestedName;   // the name field's initial text
        QStringList nameFilters; // e.g. "CSV (*.csv)"
        QString acceptLabel;
        QString rejectLabel;
    };
    struct OpenOptions {
        QString title;
        QStringList nameFilters;
        bool multiple = true;
        QString acceptLabel;
        QString rejectLabel;
    };

    virtual ~FileChooser();
    virtual QCoro::Task<FileChoice> saveFile(SaveOptions options, CancelToken cancel = {}) = 0;
    virtual QCoro::Task<FileChoice> openFiles(OpenOptions options, CancelToken cancel = {}) = 0;

    // The chooser in force: the application installs the real one once its
    // window exists, tests a fake one. nullptr when none is installed.
    static FileChooser *instance();
    // The caller keeps ownership and uninstalls (nullptr) before destroying it.
    static void install(FileChooser *chooser);
};
