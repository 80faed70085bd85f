#pragma once

#include "model/WalletHistory.h"
#include "platform/Cancellation.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class FileChooser;
class WalletStore;

// The export of the whole history listing to a CSV file (WalletCSV). The
// listing (kind filter and search text) is taken once, when the export
// starts, and every page is asked with one "before" bound, so one file never
// mixes two listings however the page changes meanwhile. The file is written
// page by page through an AtomicFile: one page of rows in memory at a time,
// and the target untouched unless the whole listing was written.
namespace HistoryExport {

inline constexpr qint64 pageSize = 100;
// The hidden temporary in the target's folder: this, then an upper-case UUID.
inline constexpr const char *temporaryPrefix = ".Dodazu-export-";

struct Listing {
    QString filter; // kind key: "all", "steam", "deposit", "subscription", "catalog"
    QString query;  // search text, sent also when empty
};

// One page of the listing: page (1-based), kind, search text, before.
using Pages = std::function<QCoro::Task<WalletHistory>(qint64, QString, QString, double)>;

// Asks whether the file at the path, which is there already, may be
// replaced: true replaces it.
using Replace = std::function<QCoro::Task<bool>(QString)>;

// Writes the listing to targetPath. Fails with WalletClientError when no file
// can be made in the target's folder, with AtomicFileError when writing or
// the final move fails, with what pages throws, and with CancelledError.
QCoro::Task<void> write(QString targetPath, Listing listing, Pages pages, CancelToken cancel = {});

// Asks chooser for the target (a missing chooser or a non-local address fail
// like a folder that refuses the file) and replace when something is there
// already (Qt Quick's own save dialog never does; without replace it stays):
// the path to write, or none when the customer cancelled the chooser or kept
// the file. cancel also closes the chooser.
QCoro::Task<std::optional<QString>> choose(FileChooser *chooser, Replace replace, CancelToken cancel = {});

// choose(), then write(). false when nothing was chosen: nothing was done.
QCoro::Task<bool> run(FileChooser *chooser, Listing listing, Pages pages, Replace replace, CancelToken cancel = {});

// The store's question "Заменить файл?" as a Replace: true when the customer
// confirms it; false when it is dismissed, another question takes its place,
// it cannot be asked (the session waits for confirmation), cancel fires or the
// store goes.
Replace replaceOnStore(WalletStore *store, CancelToken cancel = {});

// The store's history call as the page source; fails with CancelledError
// once the store is gone.
Pages pagesOf(WalletStore *store);

// The history page's export action, for WalletStore::perform: the installed
// chooser, the store's question before a file is replaced, the store's pages,
// and its toast once the file is written. While the chooser or the question
// waits, the store counts the action as waiting for the customer: a lock
// then closes them and the export ends without writing; a lock while the
// pages load waits for the file.
QCoro::Task<void> exportFromStore(WalletStore *store, Listing listing);

} // namespace HistoryExport
