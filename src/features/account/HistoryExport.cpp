#include "features/account/HistoryExport.h"
#include "features/account/AccountPages.h"

#include "features/account/WalletCSV.h"
#include "localization/L.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileChooser.h"
#include "store/WalletClientError.h"
#include "store/WalletConfirmation.h"
#include "store/WalletStore.h"

#include <QFileInfo>
#include <QPointer>

#include <memory>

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

// Something is at the path already, a link that leads nowhere included.
bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The customer's answer to the replace question, shared with its card.
struct ReplaceAnswer
{
    Wakeup wakeup;
    bool replace = false;
};

// The question's "Заменить" sets the answer; its "no" (dismissed, replaced by
// another question, dropped, or not asked at all while the session waits for
// confirmation) leaves it false. Either wakes the export, on a later turn.
WalletConfirmation replaceQuestion(const std::shared_ptr<ReplaceAnswer> &answer)
{
    WalletConfirmation question = WalletConfirmation::make(
        Lraw("Заменить файл?"), Lraw("В этой папке уже есть файл с таким именем. Заменить его выгрузкой истории?"),
        Lraw("Заменить"), true, [answer] {
            answer->replace = true;
            answer->wakeup.wake();
        });
    question.declined = [answer] { answer->wakeup.wake(); };
    return question;
}

QCoro::Task<bool> askStoreToReplace(QPointer<WalletStore> store, CancelToken cancel)
{
    if (!store || cancel.isCancelled())
        co_return false;
    const auto answer = std::make_shared<ReplaceAnswer>();
    const WalletConfirmation question = replaceQuestion(answer);
    const QUuid id = question.id;
    QObject scope; // the watch ends with the question
    QObject::connect(store, &QObject::destroyed, &scope, [answer] { answer->wakeup.wake(); });
    const quint64 onCancel = cancel.onCancel([answer] { answer->wakeup.wake(); });
    store->setConfirmation(question);
    co_await answer->wakeup.wait();
    cancel.removeCallback(onCancel);
    // A question left open by a cancellation goes with it.
    if (store && !answer->replace)
        store->cancelConfirmation(id);
    co_return answer->replace && !cancel.isCancelled();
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

QCoro::Task<std::optional<QString>> choose(FileChooser *chooser, Replace replace, CancelToken cancel)
{
    if (!chooser)
        throw cannotSave();
    const FileChoice choice = co_await chooser->saveFile(saveOptions(), cancel);
    cancel.check();
    switch (choice.outcome) {
    case FileChoice::Outcome::Cancelled:
        co_return std::nullopt;
    case FileChoice::Outcome::Failed:
        throw cannotSave();
    case FileChoice::Outcome::Chosen:
        break;
    }
    const QString target = choice.paths.constFirst();
    if (occupied(target)) {
        if (!replace)
            co_return std::nullopt;
        QCoro::Task<bool> asking = replace(target);
        const bool replacing = co_await std::move(asking);
        cancel.check();
        if (!replacing)
            co_return std::nullopt;
    }
    co_return target;
}

QCoro::Task<bool> run(FileChooser *chooser, Listing listing, Pages pages, Replace replace, CancelToken cancel)
{
    const std::optional<QString> target = co_await choose(chooser, std::move(replace), cancel);
    if (!target)
        co_return false;
    co_await write(*target, std::move(listing), std::move(pages), cancel);
    co_return true;
}

Replace replaceOnStore(WalletStore *store, CancelToken cancel)
{
    return [store = QPointer<WalletStore>(store), cancel](QString) { return askStoreToReplace(store, cancel); };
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
    std::optional<QString> target;
    {
        // The customer's answers: the lock ends the wait for them.
        const WalletStore::CustomerWait waiting(store);
        const CancelToken asking = waiting.token();
        QCoro::Task<std::optional<QString>> choosing = choose(FileChooser::instance(), replaceOnStore(store, asking), asking);
        target = co_await std::move(choosing);
    }
    if (!target || !self)
        co_return;
    // The service's pages: the file is written behind a lock that falls
    // meanwhile, and its notice is told once the run is confirmed again.
    const CancelToken cancel = CancelToken::make(store);
    QCoro::Task<void> writing = write(*target, std::move(listing), pagesOf(store), cancel);
    co_await std::move(writing);
    if (self)
        self->setToast(exportedToast());
}

} // namespace HistoryExport
