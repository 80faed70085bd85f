#include "FakeFileChooser.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>

FakeFileChooser::FakeFileChooser(bool install)
    : m_installed(install)
{
    if (install)
        FileChooser::install(this);
}

FakeFileChooser::~FakeFileChooser()
{
    if (m_installed && FileChooser::instance() == this)
        FileChooser::install(nullptr);
}

QCoro::Task<FileChoice> FakeFileChooser::saveFile(SaveOptions options, CancelToken cancel)
{
    m_questions.append(Question{true, options, {}});
    return next(std::move(cancel));
}

QCoro::Task<FileChoice> FakeFileChooser::openFiles(OpenOptions options, CancelToken cancel)
{
    m_questions.append(Question{false, {}, options});
    return next(std::move(cancel));
}

void FakeFileChooser::answer(FileChoice choice)
{
    if (m_open)
        Q_EMIT answered(std::move(choice));
}

QCoro::Task<FileChoice> FakeFileChooser::next(CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return FileChoice::cancelled();
    if (!m_queued.empty()) {
        FileChoice choice = std::move(m_queued.front());
        m_queued.pop_front();
        co_return choice;
    }
    QPointer<FakeFileChooser> self(this);
    m_open = true;
    const quint64 question = ++m_asked;
    const quint64 onCancel = cancel.onCancel([self, question] {
        if (!self)
            return;
        QTimer::singleShot(0, self, [self, question] {
            if (self && self->m_asked == question)
                self->answer(FileChoice::cancelled());
        });
    });
    const FileChoice choice = co_await qCoro(this, &FakeFileChooser::answered);
    cancel.removeCallback(onCancel);
    if (self)
        m_open = false;
    co_return choice;
}
