#include "Updater.Core/Common/HeapAllocator.h"

#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Updater::Core::Common {

void HeapAllocator::Configure()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_ARENA_MAX, MaxArenas); });
#endif
}

void HeapAllocator::ReleaseFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace Updater::Core::Common
