#pragma once

// The shared pool of byte arrays: Rent gives an array of at least the asked size (a power of two
// from 16 bytes up to 1 GiB; larger requests get exactly their size and are not kept), Return
// hands it back for reuse. Thread-safe. An array that is not returned is simply freed.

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
    static constexpr int MinShift = 4;  // 16 bytes
    static constexpr int MaxShift = 30; // 1 GiB
    static constexpr std::size_t ArraysPerBucket = 32;

    struct Bucket {
        std::mutex mutex;
        std::vector<std::vector<std::byte>> arrays;
    };

    std::array<Bucket, MaxShift - MinShift + 1> buckets_;
};

} // namespace Updater::Core::Common
