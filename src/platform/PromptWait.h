#pragma once

#include "platform/WaitScope.h"

// Work that waits for the customer rather than for the computer: a keyring's
// unlock prompt, which has no time limit (WaitScope).
namespace PromptWait {

struct Kind;
using Scope = WaitScope<Kind>;

inline void setListener(void (*listener)(bool waiting))
{
    Scope::setListener(listener);
}

} // namespace PromptWait
