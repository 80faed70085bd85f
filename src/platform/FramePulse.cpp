#include "platform/FramePulse.h"

#include "platform/Clock.h"

FramePulse &FramePulse::instance()
{
    static FramePulse pulse;
    return pulse;
}

void FramePulse::announce()
{
    m_lastMs = Clock::instance().monotonicMs();
    Q_EMIT frame();
}
