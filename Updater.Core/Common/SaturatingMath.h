#pragma once

// Sums of sizes and counts that come from outside input (patch lists, progress events): at the
// ends of the 64-bit range they stay there instead of overflowing.

#include <atomic>
#include <cstdint>
#include <limits>

namespace Updater::Core::Common {

class SaturatingMath {
public:
    static constexpr std::int64_t Add(std::int64_t a, std::int64_t b) noexcept
    {
        std::int64_t sum = 0;
        if (!__builtin_add_overflow(a, b, &sum))
            return sum;
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }

    // Adds b to the counter in one atomic step; gives the new value.
    static std::int64_t AddTo(std::atomic<std::int64_t>& counter, std::int64_t b) noexcept
    {
        std::int64_t current = counter.load(std::memory_order_relaxed);
        std::int64_t next = Add(current, b);
        while (!counter.compare_exchange_weak(current, next))
            next = Add(current, b);
        return next;
    }
};

} // namespace Updater::Core::Common
