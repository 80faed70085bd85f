/*
 * Counts the waits in progress and tells a listener when the count leaves zero and when it returns
 * there, all under one mutex.
 */
#include "platform/ServiceWait.h"

#include <mutex>

namespace ServiceWait {

namespace {

std::mutex g_mutex;
int g_waits = 0;
void (*g_listener)(bool) = nullptr;

} // namespace

Scope::Scope()
{
    const std::lock_guard lock(g_mutex);
    if (g_waits++ == 0 && g_listener)
        g_listener(true);
}

Scope::~Scope()
{
    const std::lock_guard lock(g_mutex);
    if (--g_waits == 0 && g_listener)
        g_listener(false);
}

void setListener(void (*listener)(bool waiting))
{
    const std::lock_guard lock(g_mutex);
    g_listener = listener;
}

} // namespace ServiceWait
