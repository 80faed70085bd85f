#include "features/account/HistoryExport.h"
#include "features/account/AccountPages.h"

#include "features/account/WalletCSV.h"
#include "localization/L.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileChooser.h"
#include "store/WalletClientError.h"
#include "store/WalletStore.h"

#include <QPointer>

namespace HistoryExport {

namespace {
WalletClientError cannotSave()
{
    return WalletClientError::message(Lraw("Не удалось сохранить историю. Выберите другую папку и попробуйте снова."));
}

FileChooser::SaveOptions saveOptions()
{
    return {L("Экспорт CSV"), QStringLiteral("Dodazu-operations.csv"), {QStringLiteral("CSV (*.csv)")}, L("Сохранить"), L("Отмена")};
}

QString exportedToast()
{
    return L("История экспортирована");
}
} // namespace

QCoro::Task<void> write(QString targetPath, Listing listing, Pages pages, CancelToken cancel)
{
    AtomicFile file(targetPath, QString::fromLatin1(temporaryPrefix));
    try {
        file.open();
    } catch (const AtomicFileError &) {
        throw cannotSave();
    }
    file.write(WalletCSV::fileStart());

    const double before = Clock::instance().wallSeconds();
    cancel.check();
    for (qint64 page = 1;; ++page) {
        const WalletHistory history = co_await pages(page, listing.filter, listing.query, before);
        cancel.check();
        if (!history.rows.isEmpty())
            file.write(WalletCSV::pageLines(history.rows));
        if (history.rows.isEmpty() || page * pageSize >= history.total)
            break;
    }
    file.commit();
}

QCoro::Task<bool> run(FileChooser *chooser, Listing listing, Pages pages, CancelToken cancel)
{
    if (!chooser)
        throw cannotSave();
    const FileChoice choice = co_await chooser->saveFile(saveOptions());
    cancel.check();
    switch (choice.outcome) {
    case FileChoice::Outcome::Cancelled:
        co_return false;
    case FileChoice::Outcome::Failed:
        throw cannotSave();
    case FileChoice::Outcome::Chosen:
        break;
    }
    co_await write(choice.paths.constFirst(), std::move(listing), std::move(pages), cancel);
    co_return true;
}

Pages pagesOf(WalletStore *store)
{
    return [store = QPointer<WalletStore>(store)](qint64 page, QString kind, QString search, double before) -> QCoro::Task<WalletHistory> {
        if (!store)
            throw CancelledError();
        return History::page(store, page, std::move(kind), std::optional<QString>(std::move(search)), before);
    };
}

QCoro::Task<void> exportFromStore(WalletStore *store, Listing listing)
{
    QPointer<WalletStore> self(store);
    const bool written = co_await run(FileChooser::instance(), std::move(listing), pagesOf(store), CancelToken::make(store));
    if (written && self)
        self->setToast(exportedToast());
}

} // namespace HistoryExport
