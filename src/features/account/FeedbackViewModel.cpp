/*
 * Holds the state of one feedback form and drives its three asynchronous jobs: choosing files,
 * reading them and sending the request. Each job notes the presentation number before it waits and
 * compares it afterwards, so a late result cannot alter a form that was reset meanwhile. Choosing
 * leads into reading, while pasted pictures are added at once; both end in the same list, which is
 * encoded into the request body. Sending runs through the store, whose busy state also blocks
 * attaching and removing. One change signal refreshes all the properties.
 */
#include "features/account/FeedbackViewModel.h"
#include "model/WalletFormat.h"

#include "features/account/FeedbackMessage.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/Json.h"
#include "store/WalletFailure.h"
#include "store/WalletStore.h"
#include "update/offer/WalletUpdater.h"

#include "buildsettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

QString newRequestKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The updater's version wins when an updater exists; the build constant is only the fallback.
QString appVersion()
{
    if (WalletUpdater *updater = WalletUpdater::current())
        return updater->currentVersion();
    return QStringLiteral(WALLET_VERSION);
}

// The service gave the attempt its final answer: it refused it, or answered
// with something the client could not read. Not so for a lost connection, a
// time-out, a duplicate still being worked on or a demand to sign in again.
bool answered(std::exception_ptr failure)
{
    const WalletFailure what = WalletFailure::of(failure);
    if (what.kind == WalletFailure::Kind::Other)
        return true;
    // Status 0 means no HTTP answer to go by, so the attempt stays open and its key can be reused.
    if (what.kind != WalletFailure::Kind::Client || what.status == 0 || what.isReauthRequired())
        return false;
    // For example, a client failure with 422 is final, while 409 leaves the outcome open and a
    // retry keeps the key.
    return what.status != 408 && what.status != 409 && what.status != 425 && what.status != 429;
}

// A receipt whose sheet has gone, as a notice.
QString feedbackReceiptToast(const QString &id)
{
    return L("Обращение отправлено. Номер обращения: {0}", id);
}

// The chooser offers pictures, PDF and plain text; the reading checks the
// extension again, whatever the chooser let through.
FileChooser::OpenOptions chooserOptions()
{
    FileChooser::OpenOptions options;
    options.title = L("Прикрепить фото или файл");
    QStringList patterns;
    // Both cases are listed because name filters can be case-sensitive: "png" gives "*.png" and
    // "*.PNG".
    for (const QString &extension : FeedbackAttachments::allowedExtensions())
        patterns << u"*."_s + extension << u"*."_s + extension.toUpper();
    options.nameFilters = QStringList{L("Фото, PDF и текст") + u" ("_s + patterns.join(u' ') + u')'};
    options.multiple = true;
    return options;
}

} // namespace

FeedbackViewModel::FeedbackViewModel(QObject *parent)
    : QObject(parent)
    , m_store(WalletStore::current())
{
    // Busy state and translated texts are computed on reading, not stored, so the view must be
    // told when their sources change.
    if (WalletStore *store = m_store)
        connect(store, &WalletStore::busyChanged, this, &FeedbackViewModel::changed);
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &FeedbackViewModel::changed);
    reset();
}

void FeedbackViewModel::reset()
{
    // Raised before the chooser is cancelled, so its coroutine finds another number when it
    // resumes and drops the choice. m_sending is left alone here, because a send from an earlier
    // presentation may still be running and clears it itself.
    ++m_presentation;
    m_choosing.cancel();
    m_open = true;
    m_kind = u"complaint"_s;
    m_message.clear();
    m_requestKey = newRequestKey();
    m_files.clear();
    m_importing = false;
    m_reading = false;
    m_fileError.clear();
    m_receipt.reset();
    m_lastSent.reset();
    m_lastAnswered = false;
    m_keyRefused = false;
    Q_EMIT changed();
}

void FeedbackViewModel::closed()
{
    m_open = false;
    // The chooser goes with its sheet (closed by the lock or an account
    // change too): nothing is picked for a form nobody sees.
    m_choosing.cancel();
}

QVariantList FeedbackViewModel::kinds() const
{
    return {
        QVariantMap{{u"value"_s, u"complaint"_s}, {u"title"_s, L("Проблема")}},
        QVariantMap{{u"value"_s, u"suggestion"_s}, {u"title"_s, L("Идея")}},
        QVariantMap{{u"value"_s, u"other"_s}, {u"title"_s, L("Другое")}},
    };
}

void FeedbackViewModel::setKind(const QString &kind)
{
    // Unknown values are ignored, as the kind goes into the request body unchanged.
    if (m_kind == kind || (kind != "complaint"_L1 && kind != "suggestion"_L1 && kind != "other"_L1))
        return;
    m_kind = kind;
    Q_EMIT changed();
}

void FeedbackViewModel::setMessage(const QString &message)
{
    // If the message already holds 5000 characters and the editor adds one more, the cut text
    // equals the old one. The signal is still needed then, or the editor would keep showing 5001.
    const QString kept = FeedbackMessage::limited(message);
    if (m_message == kept) {
        // The editor may hold more than was kept: tell it again.
        if (kept != message)
            Q_EMIT changed();
        return;
    }
    m_message = kept;
    Q_EMIT changed();
}

QString FeedbackViewModel::counterText() const
{
    // Counts the untrimmed message, whereas the sending rule trims it: ten spaces show as 10 but
    // cannot be sent.
    return L("От 10 до 5 000 символов · {0}/5 000", WalletFormat::count(FeedbackMessage::graphemeCount(m_message)));
}

bool FeedbackViewModel::busy() const
{
    return m_store && m_store->busy();
}

bool FeedbackViewModel::canSend() const
{
    // A receipt blocks further sending until reset() clears it.
    return !m_receipt && FeedbackMessage::canSend(m_message, busy(), m_reading);
}

QVariantList FeedbackViewModel::fileRows() const
{
    QVariantList out;
    for (const FeedbackAttachment &file : m_files)
        out.append(QVariantMap{{u"id"_s, file.id.toString(QUuid::WithoutBraces)}, {u"name"_s, file.name}});
    return out;
}

QString FeedbackViewModel::receiptNumber() const
{
    return m_receipt ? L("Номер обращения: {0}", m_receipt->id) : QString();
}

QString FeedbackViewModel::receiptNote() const
{
    // A status other than the two named ones, including one unknown here, falls through to the
    // text saying that delivery is unconfirmed.
    if (!m_receipt)
        return {};
    if (m_receipt->status == "QUEUED"_L1)
        return L("Обращение сохранено в админке. Уведомления администратору поставлены в очередь; повторно отправлять не нужно.");
    if (m_receipt->status == "ACCEPTED"_L1)
        return L("Сообщение передано почтовому сервису для доставки в поддержку.");
    return L("Пока не удалось подтвердить доставку. Не отправляйте сообщение повторно; сохраните номер обращения.");
}

QString FeedbackViewModel::receiptSymbol() const
{
    return m_receipt && m_receipt->status == "ACCEPTED"_L1 ? u"checkmark.circle.fill"_s : u"clock"_s;
}

void FeedbackViewModel::setFileError(const QString &text)
{
    if (m_fileError == text)
        return;
    m_fileError = text;
    Q_EMIT changed();
}

// --- attachments -------------------------------------------------------------

void FeedbackViewModel::chooseFiles()
{
    if (m_importing || !canAttach())
        return;
    chooseRun(QPointer<FeedbackViewModel>(this));
}

// Static and given a guarded pointer, because the view model can be destroyed while the chooser is
// open; after each wait, self must be tested before use.
QCoro::Task<void> FeedbackViewModel::chooseRun(QPointer<FeedbackViewModel> self)
{
    FileChooser *chooser = FileChooser::instance();
    if (!chooser) {
        self->setFileError(FeedbackAttachments::chooserFailureText());
        co_return;
    }
    self->m_importing = true;
    const quint64 presentation = self->m_presentation;
    // Kept in a member so that reset() and closed() can cancel the chooser from outside this
    // coroutine.
    self->m_choosing = CancelToken::make(self);
    QCoro::Task<FileChoice> choosing = chooser->openFiles(chooserOptions(), self->m_choosing);
    FileChoice choice = co_await std::move(choosing);
    if (!self)
        co_return;
    self->m_importing = false;
    if (self->m_presentation != presentation)
        co_return;
    QCoro::Task<void> adding = self->addChosen(std::move(choice));
    co_await std::move(adding);
}

QCoro::Task<void> FeedbackViewModel::addChosen(FileChoice choice)
{
    QPointer<FeedbackViewModel> self(this);
    if (choice.outcome == FileChoice::Outcome::Cancelled)
        co_return;
    if (choice.outcome == FileChoice::Outcome::Failed) {
        setFileError(FeedbackAttachments::chooserFailureText());
        co_return;
    }
    // The selection is refused whole, before any file is opened: two attached and two chosen make
    // four, over the limit of three.
    if (!FeedbackAttachments::admits(m_files.size(), choice.paths.size())) {
        setFileError(FeedbackAttachments::tooManyText());
        co_return;
    }
    const quint64 presentation = m_presentation;
    // Blocks pasting, choosing and sending until the read ends. Removal stays possible, but it
    // only lowers the count and total that this selection was checked against, so the limits still
    // hold.
    m_reading = true;
    m_fileError.clear();
    Q_EMIT changed();
    QCoro::Task<FeedbackAttachments::ReadResult> reading =
        FeedbackAttachments::readFilesInBackground(choice.paths, FeedbackAttachments::totalBytes(m_files));
    FeedbackAttachments::ReadResult result = co_await std::move(reading);
    // A sheet closed (or shown anew) meanwhile takes nothing of it.
    if (!self || self->m_presentation != presentation)
        co_return;
    self->m_reading = false;
    if (result.ok())
        self->m_files.append(result.files);
    else
        self->m_fileError = FeedbackAttachments::attachFailureText();
    Q_EMIT self->changed();
}

void FeedbackViewModel::paste()
{
    addPasted([] {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->mimeData() : nullptr;
    });
}

void FeedbackViewModel::pasteFrom(const QMimeData *mime)
{
    addPasted([mime] { return mime; });
}

void FeedbackViewModel::addPasted(const std::function<const QMimeData *()> &clipboard)
{
    // Not while chosen files are read: they were admitted against the list
    // as it was, and a picture pasted meanwhile would take it past the limits.
    if (!canAttach())
        return;
    const FeedbackAttachments::PasteResult result = FeedbackAttachments::paste(m_files, clipboard);
    if (result.attachment)
        m_files.append(*result.attachment);
    // The error is empty after a successful paste, which also clears the message left by an
    // earlier failure.
    m_fileError = result.error;
    Q_EMIT changed();
}

void FeedbackViewModel::remove(const QString &id)
{
    if (busy())
        return;
    // Text that is not a UUID parses to the null one, which matches no attachment, so nothing is
    // removed or signalled.
    const QUuid uuid(id);
    if (m_files.removeIf([&](const FeedbackAttachment &file) { return file.id == uuid; }) > 0)
        Q_EMIT changed();
}

// --- sending -----------------------------------------------------------------

QJsonObject FeedbackViewModel::body() const
{
    // Base64 turns each 3 bytes into 4 characters, so a full 2 MiB file adds 2,796,204 characters
    // to the body.
    QJsonArray attachments;
    for (const FeedbackAttachment &file : m_files)
        attachments.append(QJsonObject{{u"name"_s, file.name}, {u"data"_s, QString::fromLatin1(file.data.toBase64())}});
    return QJsonObject{
        {u"idempotency"_s, m_requestKey},
        {u"kind"_s, m_kind},
        {u"message"_s, m_message},
        {u"version"_s, appVersion()},
        {u"platform"_s, u"linux"_s},
        {u"language"_s, WalletLocalization::instance().language()},
        {u"attachments"_s, attachments},
    };
}

void FeedbackViewModel::send()
{
    if (!m_store || !canSend())
        return;
    m_store->perform([self = QPointer<FeedbackViewModel>(this)] { return sendRun(self); });
}

QCoro::Task<void> FeedbackViewModel::sendRun(QPointer<FeedbackViewModel> self)
{
    // Checked again because the store runs this as a separate operation, and the form may have
    // gone or gained a receipt since send() tested it.
    if (!self || !self->m_store || self->m_receipt)
        co_return;
    QPointer<WalletStore> store = self->m_store;
    const quint64 presentation = self->m_presentation;

    // The request as it stands now; later edits do not reach this attempt.
    QJsonObject request = self->body();
    // The key is left out of the comparison so that only content counts. Language and version are
    // part of it, so changing the language makes a different request too.
    request.remove(u"idempotency"_s);
    const QByteArray fingerprint = Json::write(request);
    // After a time-out the key stays even if the text was edited, since the first attempt may have
    // arrived. After a 422, an edited request gets a new key but an unchanged one keeps the old. A
    // refused key is replaced in either case.
    if (self->m_keyRefused || (self->m_lastSent && *self->m_lastSent != fingerprint && self->m_lastAnswered))
        self->m_requestKey = newRequestKey();
    self->m_keyRefused = false;
    self->m_lastSent = fingerprint;
    self->m_lastAnswered = false;
    request.insert(u"idempotency"_s, self->m_requestKey);

    self->m_sending = true;
    Q_EMIT self->changed();
    // The exception is stored so that m_sending is cleared on success and failure alike before the
    // outcome is handled.
    std::exception_ptr failure;
    std::optional<FeedbackReceipt> receipt;
    try {
        receipt = co_await store->request<FeedbackReceipt>(u"/v1/feedback"_s, u"POST"_s, request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->m_sending = false;
        Q_EMIT self->changed();
    }
    // With the form gone or reset, its retry state is not touched, but a failure still reaches the
    // store's operation.
    if (!self || self->m_presentation != presentation || !self->m_open) {
        if (failure)
            std::rethrow_exception(failure);
        // Its sheet went meanwhile: the receipt is told as a notice, so the
        // customer knows it arrived and does not send it again.
        if (receipt && store)
            store->setToast(feedbackReceiptToast(receipt->id));
        co_return;
    }
    if (failure) {
        // Both flags must be recorded before the rethrow, because the next attempt chooses its key
        // from them.
        self->m_lastAnswered = answered(failure);
        // The key went with another request that the service has: this
        // request can only go under a new one.
        self->m_keyRefused = WalletFailure::of(failure).code == "idempotency_key_reused"_L1;
        std::rethrow_exception(failure);
    }
    self->m_receipt = receipt;
    Q_EMIT self->changed();
}
