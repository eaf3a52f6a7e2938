/*
 * Checks a buffer range on the calling thread, then writes it to a stream in a background task
 * that owns the buffer and hands it back to the pool after a successful write.
 */
#include "Updater.Core/Extensions/StreamExtensions.h"

#include "Updater.Core/Common/ByteArrayPool.h"
#include "Updater.Core/Common/Cancellation.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <span>
#include <utility>

namespace Updater::Core::Extensions {

QFuture<void> StreamExtensions::WriteAndReleaseAsync(Streams::Stream& stream, std::vector<std::byte>&& buffer,
                                                     std::int32_t offset, std::int32_t count, std::stop_token token)
{
    if (offset < 0 || static_cast<std::size_t>(offset) > buffer.size())
        throw Common::ArgumentOutOfRangeException("offset");
    // The offset is already known to fit, so the subtraction cannot wrap. With 10 bytes and offset
    // 4, a count up to 6 passes.
    if (count < 0 || static_cast<std::size_t>(count) > buffer.size() - static_cast<std::size_t>(offset))
        throw Common::ArgumentOutOfRangeException("count");
    // The lambda is mutable so that the buffer can be moved out into the pool.
    return Common::Tasks::Run([&stream, buffer = std::move(buffer), offset, count, token = std::move(token)]() mutable {
        Common::ThrowIfCancellationRequested(token);
        stream.Write(std::span<const std::byte>(buffer), offset, count);
        Common::ByteArrayPool::Shared().Return(std::move(buffer));
    });
}

} // namespace Updater::Core::Extensions
