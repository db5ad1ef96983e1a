/*
 * Asks glibc to return free heap memory to the system, unless a flag that all threads can read
 * turns it off.
 */
#include "desktop/memory_trim.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryTrim {
namespace {
std::atomic_bool g_enabled{true};
}

void giveBack() {
    if (!g_enabled.load(std::memory_order_relaxed))
        return;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void setEnabled(bool enabled) {
    g_enabled.store(enabled, std::memory_order_relaxed);
}
} // namespace MemoryTrim
