#include "FakeFileChooser.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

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

QCoro::Task<FileChoice> FakeFileChooser::saveFile(SaveOptions options)
{
    m_questions.append(Question{true, options, {}});
    return next();
}

QCoro::Task<FileChoice> FakeFileChooser::openFiles(OpenOptions options)
{
    m_questions.append(Question{false, {}, options});
    return next();
}

void FakeFileChooser::answer(FileChoice choice)
{
    if (m_open)
        Q_EMIT answered(std::move(choice));
}

QCoro::Task<FileChoice> FakeFileChooser::next()
{
    if (!m_queued.empty()) {
        FileChoice choice = std::move(m_queued.front());
        m_queued.pop_front();
        co_return choice;
    }
    QPointer<FakeFileChooser> self(this);
    m_open = true;
    const FileChoice choice = co_await qCoro(this, &FakeFileChooser::answered);
    if (self)
        m_open = false;
    co_return choice;
}
