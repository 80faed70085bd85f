#pragma once

#include "platform/WaitScope.h"

// Work that waits for the service rather than for this program: a request on
// its way, whose answer may take up to a minute (or come byte by byte over a
// slow link) (WaitScope).
namespace ServiceWait {

struct Kind;
using Scope = WaitScope<Kind>;

inline void setListener(void (*listener)(bool waiting))
{
    Scope::setListener(listener);
}

} // namespace ServiceWait
