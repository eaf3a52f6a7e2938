#pragma once

// What the C library's allocator keeps for the process. With glibc every thread that allocates
// may get an arena of its own, and memory freed in one arena serves only the threads bound to
// it, so a run whose lists are made on one thread and passed between many pool threads leaves
// each arena holding pages the others cannot use. Elsewhere both calls do nothing.

namespace Updater::Core::Common {

class HeapAllocator {
public:
    // At most MaxArenas arenas, and a fixed mmap threshold, so that large buffers are always
    // mapped and unmapped on their own instead of staying in an arena once freed. Called once
    // before the thread pool starts its first thread; later calls change nothing.
    static void Configure();
    // Gives the free pages of every arena back to the system.
    static void ReleaseFreeMemory();

    static constexpr int MaxArenas = 2;
    static constexpr int MmapThreshold = 1 << 20;
};

} // namespace Updater::Core::Common
