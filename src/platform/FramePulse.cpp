/*
 * One process-wide pulse object, built on the first instance() call.
 */
#include "platform/FramePulse.h"

FramePulse &FramePulse::instance()
{
    static FramePulse pulse;
    return pulse;
}
