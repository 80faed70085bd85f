#pragma once

// Work that waits for the customer rather than for the computer: a keyring's
// unlock prompt, which has no time limit. Whoever measures how long something
// takes (a new build's trial after an update counts the time its launch
// takes) hears when such a wait begins and ends:
//     {
//         PromptWait::Scope waiting;
//         ...a call that may prompt...
//     }
namespace PromptWait {

// A wait for the customer for as long as it lives; any thread.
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

} // namespace PromptWait
