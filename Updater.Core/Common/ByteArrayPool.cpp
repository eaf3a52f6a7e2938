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

std::vector<std::byte> ByteArrayPool::Rent(std::size_t minimumLength)
{
    if (minimumLength == 0)
        return {};
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(minimumLength, std::size_t{1} << MinShift));
    const int shift = std::countr_zero(size);
    if (shift > MaxShift)
        return std::vector<std::byte>(minimumLength);
    auto& bucket = buckets_[static_cast<std::size_t>(shift - MinShift)];
    {
        std::lock_guard lock(bucket.mutex);
        if (!bucket.arrays.empty()) {
            auto array = std::move(bucket.arrays.back());
            bucket.arrays.pop_back();
            return array;
        }
    }
    return std::vector<std::byte>(size);
}

void ByteArrayPool::Return(std::vector<std::byte>&& array)
{
    const std::size_t size = array.size();
    if (size == 0 || size > (std::size_t{1} << MaxShift))
        return;
    const int shift = std::countr_zero(size);
    if (!std::has_single_bit(size) || shift < MinShift) {
        throw ArgumentException("The buffer is not associated with this pool and may not be returned to it.",
                                "array");
    }
    auto& bucket = buckets_[static_cast<std::size_t>(shift - MinShift)];
    std::lock_guard lock(bucket.mutex);
    if (bucket.arrays.size() < ArraysPerBucket)
        bucket.arrays.push_back(std::move(array));
}

} // namespace Updater::Core::Common
