/*
 * Hands out byte vectors in fixed size classes and keeps returned ones for reuse. Up to 1 GiB,
 * Rent and Return both find the bucket with BucketFor, and BucketSize is its counterpart, so the
 * two formulas must change together. Each bucket has its own mutex, so threads working on
 * different size classes do not wait for each other.
 */
#include "Updater.Core/Common/ByteArrayPool.h"

#include "Updater.Core/Common/Exceptions.h"

#include <algorithm>
#include <bit>

namespace Updater::Core::Common {

ByteArrayPool& ByteArrayPool::Shared()
{
    static auto* pool = new ByteArrayPool(); // never destroyed: arrays may come back during exit
    return *pool;
}

std::size_t ByteArrayPool::BucketSize(std::size_t index)
{
    constexpr std::size_t powers = OctaveShift - MinShift + 1;
    if (index < powers)
        return std::size_t{1} << (MinShift + index);
    // Index 15 gives octave 0 and step 3: 65,536 + 3 * 16,384 = 114,688 bytes.
    const std::size_t octave = (index - powers) / 4; // sizes in (2^(OctaveShift+octave), 2^(OctaveShift+octave+1)]
    const std::size_t step = (index - powers) % 4 + 1;
    const std::size_t base = std::size_t{1} << (OctaveShift + octave);
    return base + step * (base / 4);
}

std::size_t ByteArrayPool::BucketFor(std::size_t size)
{
    // Without this lower bound the shift could fall below MinShift and the index would wrap
    // around.
    size = std::max<std::size_t>(size, std::size_t{1} << MinShift);
    const int shift = std::bit_width(size - 1); // 2^shift is the smallest power of two >= size
    if (shift <= OctaveShift)
        return static_cast<std::size_t>(shift - MinShift);
    const std::size_t base = std::size_t{1} << (shift - 1);
    // 100,000 bytes give shift 17, base 65,536 and, rounded up, step 3: index 15, the class of
    // 114,688 bytes.
    const std::size_t step = (size - base + base / 4 - 1) / (base / 4); // 1 to 4
    return (OctaveShift - MinShift + 1) + 4 * static_cast<std::size_t>(shift - 1 - OctaveShift) + (step - 1);
}

std::vector<std::byte> ByteArrayPool::Rent(std::size_t minimumLength)
{
    if (minimumLength == 0)
        return {};
    if (minimumLength > (std::size_t{1} << MaxShift))
        return std::vector<std::byte>(minimumLength);
    const std::size_t index = BucketFor(minimumLength);
    const std::size_t size = BucketSize(index);
    auto& bucket = buckets_[index];
    {
        std::lock_guard lock(bucket.mutex);
        if (!bucket.arrays.empty()) {
            auto array = std::move(bucket.arrays.back());
            bucket.arrays.pop_back();
            return array;
        }
    }
    // Allocated after the lock is released, so other threads are not held up; only a new array is
    // sure to be zero-filled.
    return std::vector<std::byte>(size);
}

void ByteArrayPool::Return(std::vector<std::byte>&& array)
{
    const std::size_t size = array.size();
    if (size == 0 || size > (std::size_t{1} << MaxShift))
        return;
    const std::size_t index = BucketFor(size);
    // An array resized to a length between two classes is rejected here, which keeps the arrays of
    // a bucket equally long, as Rent relies on.
    if (BucketSize(index) != size) {
        throw ArgumentException("The buffer is not associated with this pool and may not be returned to it.",
                                "array");
    }
    auto& bucket = buckets_[index];
    std::lock_guard lock(bucket.mutex);
    // When the bucket is full nothing is moved, so the memory stays with the caller's vector.
    if (bucket.arrays.size() < ArraysPerBucket)
        bucket.arrays.push_back(std::move(array));
}

} // namespace Updater::Core::Common
