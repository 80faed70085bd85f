// A broken pipe fails the write only (BrokenPipes.h).
#include "platform/BrokenPipes.h"

#include <csignal>

namespace BrokenPipes {

namespace {

void nothing(int)
{
}

} // namespace

void failTheWriteOnly()
{
    struct sigaction action {};
    action.sa_handler = &nothing;
    sigemptyset(&action.sa_mask);
    // A read or wait it interrupts goes on.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace BrokenPipes
