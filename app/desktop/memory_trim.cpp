#include "desktop/memory_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryTrim {
void giveBack() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
} // namespace MemoryTrim
