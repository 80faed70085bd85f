#pragma once

#include <QString>
#include <QStringList>

// Keeps the messages written to the given logging categories while it lives
// (and out of the test's output); the others pass on as before.
//     LogCapture log({u"wallet.store"_s});
//     ... run what should log ...
//     QCOMPARE(log.lines().size(), 1);   // "wallet.store: <message>"
// One at a time; main thread.
class LogCapture
{
public:
    explicit LogCapture(QStringList categories);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // "<category>: <message>", in the order written.
    QStringList lines() const;
    void clear();
};
