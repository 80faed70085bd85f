#pragma once

#include "platform/Clock.h"

#include <algorithm>
#include <limits>

// A moment kept to tell how long ago it was, for the waits that are counted
// from it (the next check, the next poll). The time since is the time the
// monotonic clock has run since, or the wall time passed where that is
// longer: the monotonic clock stands still while the computer sleeps. A wall
// clock set back (an hour, a year) never makes it shorter than the monotonic
// time passed, so it never holds a wait; one moved forward only ends a wait
// sooner. Not for dates shown or kept across runs: those are wall-clock times.
class ElapsedMark
{
public:
    // Never: longer ago than any wait.
    ElapsedMark() = default;

    static ElapsedMark now()
    {
        ElapsedMark mark;
        mark.m_set = true;
        mark.m_wall = Clock::instance().wallSeconds();
        mark.m_monotonicMs = Clock::instance().monotonicMs();
        return mark;
    }

    bool isSet() const { return m_set; }

    // Seconds since the mark; infinity for none.
    double seconds() const
    {
        if (!m_set)
            return std::numeric_limits<double>::infinity();
        const double monotonic = double(Clock::instance().monotonicMs() - m_monotonicMs) / 1000.0;
        return std::max(monotonic, Clock::instance().wallSeconds() - m_wall);
    }

    // The wall-clock time of the mark (seconds since 1970).
    double wallSeconds() const { return m_wall; }

private:
    bool m_set = false;
    double m_wall = 0;
    qint64 m_monotonicMs = 0;
};
