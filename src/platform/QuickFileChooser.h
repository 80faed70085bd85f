#pragma once

#include "platform/FileChooser.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QQmlEngine;
class QQuickWindow;

// The file chooser of Qt Quick Dialogs: a FileDialog made for each question
// over the application window (the desktop's own dialog where the platform
// theme offers one, Qt's otherwise). One question at a time: a second one
// while a dialog is open fails at once.
class QuickFileChooser : public QObject, public FileChooser
{
    Q_OBJECT

public:
    QuickFileChooser(QQmlEngine *engine, QQuickWindow *window, QObject *parent = nullptr);
    ~QuickFileChooser() override;

    QCoro::Task<FileChoice> saveFile(SaveOptions options, CancelToken cancel = {}) override;
    QCoro::Task<FileChoice> openFiles(OpenOptions options, CancelToken cancel = {}) override;

    // The open dialog (the FileDialog object), nullptr while none is.
    QObject *currentDialog() const { return m_dialog; }

private Q_SLOTS:
    void dialogAccepted();
    void dialogRejected();

private:
    struct Pending;
    QCoro::Task<FileChoice> ask(QVariantMap properties, CancelToken cancel);
    void finish(bool accepted);

    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_dialog;
    std::shared_ptr<Pending> m_pending;
};
