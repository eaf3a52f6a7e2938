#include "Updater.Core/Extensions/StreamExtensions.h"

#include "Updater.Core/Common/ByteArrayPool.h"
#include "Updater.Core/Common/Cancellation.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <span>
#include <utility>

namespace Updater::Core::Extensions {

namespace {

void CheckRange(const std::vector<std::byte>& buffer, std::int32_t offset, std::int32_t count)
{
    if (offset < 0 || static_cast<std::size_t>(offset) > buffer.size())
        throw Common::ArgumentOutOfRangeException("offset");
    if (count < 0 || static_cast<std::size_t>(count) > buffer.size() - static_cast<std::size_t>(offset))
        throw Common::ArgumentOutOfRangeException("count");
}

void WriteBlock(Streams::Stream& stream, std::vector<std::byte>&& buffer, std::int32_t offset, std::int32_t count,
                const std::stop_token& token)
{
    Common::ThrowIfCancellationRequested(token);
    stream.Write(std::span<const std::byte>(buffer), offset, count);
    Common::ByteArrayPool::Shared().Return(std::move(buffer));
}

} // namespace

QFuture<void> StreamExtensions::WriteAndReleaseAsync(Streams::Stream& stream, std::vector<std::byte>&& buffer,
                                                     std::int32_t offset, std::int32_t count, std::stop_token token)
{
    CheckRange(buffer, offset, count);
    return Common::Tasks::Run([&stream, buffer = std::move(buffer), offset, count, token = std::move(token)]() mutable {
        WriteBlock(stream, std::move(buffer), offset, count, token);
    });
}

void StreamExtensions::WriteAndRelease(Streams::Stream& stream, std::vector<std::byte>&& buffer, std::int32_t offset,
                                       std::int32_t count, const std::stop_token& token)
{
    CheckRange(buffer, offset, count);
    WriteBlock(stream, std::move(buffer), offset, count, token);
}

} // namespace Updater::Core::Extensions
