#pragma once

// The shared pool of byte arrays: Rent gives an array of at least the asked size, Return hands it
// back for reuse. Thread-safe. An array that is not returned is simply freed.
//
// Sizes: powers of two from 16 bytes to 64 KiB; above that four sizes per doubling (1.25, 1.5,
// 1.75 and 2 times the power of two below), so that large buffers waste at most a quarter (the
// transfer buffers of 81,920 bytes and the 10 MiB decoding buffers are given exactly). Requests
// above 1 GiB get exactly their size and are not kept.

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

namespace Updater::Core::Common {

class ByteArrayPool {
public:
    static ByteArrayPool& Shared();

    ByteArrayPool() = default;
    ByteArrayPool(const ByteArrayPool&) = delete;
    ByteArrayPool& operator=(const ByteArrayPool&) = delete;

    // The contents are whatever the array held before.
    std::vector<std::byte> Rent(std::size_t minimumLength);
    // Throws ArgumentException ("array") for an array whose size no Rent gives. The contents are
    // not cleared.
    void Return(std::vector<std::byte>&& array);

private:
    static constexpr int MinShift = 4;     // 16 bytes
    static constexpr int OctaveShift = 16; // 64 KiB: quarter steps above
    static constexpr int MaxShift = 30;    // 1 GiB
    static constexpr std::size_t ArraysPerBucket = 32;
    static constexpr std::size_t BucketCount = (OctaveShift - MinShift + 1) + 4 * (MaxShift - OctaveShift);

    // Index of the smallest size class of at least size (size <= 1 GiB).
    static std::size_t BucketFor(std::size_t size);
    static std::size_t BucketSize(std::size_t index);

    struct Bucket {
        std::mutex mutex;
        std::vector<std::vector<std::byte>> arrays;
    };

    std::array<Bucket, BucketCount> buckets_;
};

} // namespace Updater::Core::Common
