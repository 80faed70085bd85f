#pragma once

#include "platform/FileChooser.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <deque>

// A file chooser for tests: answers from a queue of programmed choices, or,
// with none queued, stays open until the test answers or the caller's token is
// cancelled (then it answers Cancelled, on a later turn, as the real one
// does). Records every question.
//     FakeFileChooser chooser;              // installs itself, uninstalls when destroyed
//     chooser.queue(FileChoice{FileChoice::Outcome::Chosen, {path}});
//     ... the code under test asks ...
//     QCOMPARE(chooser.questions().size(), 1);
class FakeFileChooser : public QObject, public FileChooser
{
    Q_OBJECT

public:
    struct Question {
        bool save = false;
        SaveOptions saveOptions;
        OpenOptions openOptions;
    };

    explicit FakeFileChooser(bool install = true);
    ~FakeFileChooser() override;

    QCoro::Task<FileChoice> saveFile(SaveOptions options, CancelToken cancel = {}) override;
    QCoro::Task<FileChoice> openFiles(OpenOptions options, CancelToken cancel = {}) override;

    void queue(FileChoice choice) { m_queued.push_back(std::move(choice)); }
    void queueChosen(const QStringList &paths) { queue(FileChoice{FileChoice::Outcome::Chosen, paths}); }
    // Answers the question that is open (no effect when none is).
    void answer(FileChoice choice);
    bool isOpen() const { return m_open; }
    const QList<Question> &questions() const { return m_questions; }

Q_SIGNALS:
    void answered(FileChoice choice);

private:
    QCoro::Task<FileChoice> next(CancelToken cancel);

    std::deque<FileChoice> m_queued;
    QList<Question> m_questions;
    bool m_open = false;
    quint64 m_asked = 0; // questions that waited for an answer
    bool m_installed = false;
};
