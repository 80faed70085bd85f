#pragma once

// Work that waits for the service rather than for this program: a request on
// its way, whose answer may take up to a minute (or come byte by byte over a
// slow link). Whoever measures how long something takes (a new build's
// trial after an update counts the time its launch takes) hears when such a
// wait begins and ends, and does not count it as the program's own:
//     {
//         ServiceWait::Scope waiting;
//         ...co_await the answer...
//     }
namespace ServiceWait {

// A wait for the service for as long as it lives; any thread.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// Heard with true when the first wait begins and with false when the last
// one ends, on the thread whose wait it is, one call at a time and in order.
// Nullptr for nobody.
void setListener(void (*listener)(bool waiting));

} // namespace ServiceWait
