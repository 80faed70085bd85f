/*
 * Asks the customer for files through a Qt Quick dialog built anew for each question, and suspends
 * a coroutine until it is answered. saveFile and openFiles only prepare the dialog's properties;
 * ask creates the dialog, stores the question in m_pending and waits. Accepting, rejecting,
 * cancelling the token and destroying the chooser all end in finish, which records the outcome and
 * wakes the waiting coroutine. m_dialog marks a question as open, so a second one fails.
 */
#include "platform/QuickFileChooser.h"

#include "platform/Cancellation.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QVariantMap>

namespace {
// FileDialog.fileMode
constexpr int openFileMode = 0;
constexpr int openFilesMode = 1;
constexpr int saveFileMode = 2;
// FileDialog.options: QFileDialogOptions::DontConfirmOverwrite. The caller
// asks before a file is replaced (Qt's own dialog never does), so a desktop
// dialog must not ask a second time.
constexpr int dontConfirmOverwrite = 0x4;

// The documents folder may be unset, or named but not there; the home folder then stands in.
QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

// An empty label is left out, so the dialog keeps its own button text.
void addLabels(QVariantMap &properties, const QString &accept, const QString &reject)
{
    if (!accept.isEmpty())
        properties.insert(QStringLiteral("acceptLabel"), accept);
    if (!reject.isEmpty())
        properties.insert(QStringLiteral("rejectLabel"), reject);
}
} // namespace

// Shared by the waiting coroutine, the cancel callback and the chooser, so it outlives a chooser
// destroyed during the wait.
struct QuickFileChooser::Pending {
    Wakeup wakeup;
    bool accepted = false;
};

QuickFileChooser::QuickFileChooser(QQmlEngine *engine, QQuickWindow *window, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_window(window)
{
}

QuickFileChooser::~QuickFileChooser()
{
    // The question in flight ends as a cancellation.
    finish(false);
}

QCoro::Task<FileChoice> QuickFileChooser::saveFile(SaveOptions options, CancelToken cancel)
{
    const QString folder = startFolder();
    QVariantMap properties{
        {QStringLiteral("fileMode"), saveFileMode},
        {QStringLiteral("options"), dontConfirmOverwrite},
        {QStringLiteral("title"), options.title},
        {QStringLiteral("nameFilters"), options.nameFilters},
        {QStringLiteral("currentFolder"), QUrl::fromLocalFile(folder)},
    };
    // With the folder /home/u/Documents, "a.pdf" is preselected as /home/u/Documents/a.pdf.
    if (!options.suggestedName.isEmpty())
        properties.insert(QStringLiteral("selectedFile"), QUrl::fromLocalFile(folder + QLatin1Char('/') + options.suggestedName));
    addLabels(properties, options.acceptLabel, options.rejectLabel);
    return ask(std::move(properties), std::move(cancel));
}

QCoro::Task<FileChoice> QuickFileChooser::openFiles(OpenOptions options, CancelToken cancel)
{
    QVariantMap properties{
        {QStringLiteral("fileMode"), options.multiple ? openFilesMode : openFileMode},
        {QStringLiteral("title"), options.title},
        {QStringLiteral("nameFilters"), options.nameFilters},
        {QStringLiteral("currentFolder"), QUrl::fromLocalFile(startFolder())},
    };
    addLabels(properties, options.acceptLabel, options.rejectLabel);
    return ask(std::move(properties), std::move(cancel));
}

QCoro::Task<FileChoice> QuickFileChooser::ask(QVariantMap properties, CancelToken cancel)
{
    if (m_dialog || !m_engine || !m_window)
        co_return FileChoice::failed();
    if (cancel.isCancelled())
        co_return FileChoice::cancelled();

    QQmlComponent component(m_engine);
    component.setData(QByteArrayLiteral("import QtQuick.Dialogs\nFileDialog {}\n"), QUrl(QStringLiteral("qrc:/platform/FileChooser.qml")));
    properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue<QWindow *>(m_window.data()));
    QObject *dialog = component.createWithInitialProperties(properties);
    if (!dialog) {
        qWarning("file chooser: %s", qPrintable(component.errorString()));
        co_return FileChoice::failed();
    }
    // Keeps the QML garbage collector from deleting the dialog; it lives until deleteLater below
    // or until the chooser, its parent, goes.
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    dialog->setParent(this);
    connect(dialog, SIGNAL(accepted()), this, SLOT(dialogAccepted()));
    connect(dialog, SIGNAL(rejected()), this, SLOT(dialogRejected()));

    const auto pending = std::make_shared<Pending>();
    // Set before the dialog opens, so that a signal sent while opening already finds its question.
    m_pending = pending;
    m_dialog = dialog;
    QPointer<QuickFileChooser> self(this);
    QPointer<QObject> watched(dialog);
    QMetaObject::invokeMethod(dialog, "open");
    // Cancelled: the dialog closes and the question ends as if the customer
    // had closed it.
    const quint64 onCancel = cancel.onCancel([self, pending] {
        // A late cancellation of an earlier question must not close the dialog of a newer one.
        if (!self || self->m_pending != pending)
            return;
        // Copied first, because finish clears m_dialog; it also disconnects the dialog, so close
        // reports no second answer.
        const QPointer<QObject> open = self->m_dialog;
        self->finish(false);
        if (open)
            QMetaObject::invokeMethod(open, "close");
    });
    co_await pending->wakeup.wait();
    cancel.removeCallback(onCancel);

    // The chooser may be gone by now, and its child dialog with it, so only locals are used from
    // here on.
    if (!self || !watched || !pending->accepted) {
        if (watched)
            watched->deleteLater();
        co_return FileChoice::cancelled();
    }
    const QList<QUrl> urls = watched->property("selectedFiles").value<QList<QUrl>>();
    watched->deleteLater();
    co_return FileChoice::fromUrls(urls);
}

void QuickFileChooser::dialogAccepted()
{
    finish(true);
}

void QuickFileChooser::dialogRejected()
{
    finish(false);
}

void QuickFileChooser::finish(bool accepted)
{
    // Taken out before waking: a second call finds no question and does nothing, so the first
    // outcome stands.
    const std::shared_ptr<Pending> pending = std::exchange(m_pending, nullptr);
    if (m_dialog)
        m_dialog->disconnect(this);
    m_dialog = nullptr;
    if (!pending)
        return;
    pending->accepted = accepted;
    pending->wakeup.wake();
}
