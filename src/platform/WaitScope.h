#pragma once

#include <mutex>

// A kind of wait whose time is not this program's own (the customer at a
// prompt, the service on its way): whoever measures how long something takes
// (a new build's trial after an update counts the time its launch takes)
// hears when the first wait of the kind begins and when the last one ends.
//     {
//         PromptWait::Scope waiting;
//         ...a call that may wait...
//     }
// Each Kind keeps a count of its own.
template <typename Kind>
class WaitScope
{
public:
    // A wait for as long as it lives; any thread.
    WaitScope()
    {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        if (s.waits++ == 0 && s.listener)
            s.listener(true);
    }
    ~WaitScope()
    {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        if (--s.waits == 0 && s.listener)
            s.listener(false);
    }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

    // Heard with true when the first wait begins and with false when the
    // last one ends, on the thread whose wait it is, one call at a time and
    // in order. Nullptr for nobody.
    static void setListener(void (*listener)(bool waiting))
    {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        s.listener = listener;
    }

private:
    struct State {
        std::mutex mutex;
        int waits = 0;
        void (*listener)(bool) = nullptr;
    };
    static State &state()
    {
        static State s;
        return s;
    }
};
