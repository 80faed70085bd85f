#include "FakeClock.h"

#include <QCoreApplication>

FakeClock::FakeClock(double wallSeconds)
    : m_wall(wallSeconds)
{
    Clock::install(this);
}

FakeClock::~FakeClock()
{
    Clock::install(nullptr);
}

quint64 FakeClock::schedule(qint64 delayMs, QObject *context, std::function<void()> fn)
{
    // Ids are unique in the process, apart from the system clock's too: a
    // wait left over from an earlier test (under another clock) that
    // cancels its call must not cancel one of this clock's.
    static quint64 next = quint64(1) << 40;
    const quint64 id = next++;
    const qint64 due = m_mono + qMax<qint64>(0, delayMs);
    m_calls.emplace(std::make_pair(due, id), Call{due, id, context, std::move(fn)});
    return id;
}

void FakeClock::cancel(quint64 id)
{
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
        if (it->second.id == id) {
            m_calls.erase(it);
            return;
        }
    }
}

void FakeClock::advance(qint64 ms)
{
    const qint64 end = m_mono + qMax<qint64>(0, ms);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    while (!m_calls.empty() && m_calls.begin()->second.due <= end) {
        auto node = m_calls.extract(m_calls.begin());
        Call call = std::move(node.mapped());
        m_wall += double(call.due - m_mono) / 1000.0;
        m_mono = call.due;
        if (call.context)
            call.fn();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    m_wall += double(end - m_mono) / 1000.0;
    m_mono = end;
}
