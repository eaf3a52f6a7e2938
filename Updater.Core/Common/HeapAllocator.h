#pragma once

// What the C library's allocator keeps for the process. With glibc every thread that allocates
// may get an arena of its own (up to 8 per processor), and memory freed in one arena serves only
// the threads bound to it, so a run whose lists are made on one thread and then live, move and die
// on many pool threads leaves each arena holding pages the others cannot use. Elsewhere both calls
// do nothing.

namespace Updater::Core::Common {

class HeapAllocator {
public:
    // At most MaxArenas arenas for the process. Called before the thread pool starts its first
    // thread; later calls change nothing.
    static void Configure();
    // Gives the free pages of every arena back to the system.
    static void ReleaseFreeMemory();

    // Fewer arenas hold less memory but make the pool threads wait on each other's allocations;
    // four keep an update of 100,000 files as fast as with one arena per thread.
    static constexpr int MaxArenas = 4;
};

} // namespace Updater::Core::Common
