#pragma once

// Hands freed heap back to the system. glibc keeps the memory of a large freed list (thousands of
// small blocks) mapped in its arenas for reuse; the program's size would then stay at its largest
// list. Elsewhere the allocator returns it on its own and this does nothing.
namespace MemoryTrim {
void giveBack();
// On at start; the benchmarks switch it off to measure what it gives back.
void setEnabled(bool enabled);
} // namespace MemoryTrim
