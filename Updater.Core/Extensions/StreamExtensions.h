#pragma once

// Writing a pooled buffer to a stream asynchronously and handing the buffer back to the shared
// pool once it has been written.

#include "Updater.Core/Streams/Stream.h"

#include <QFuture>

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <vector>

namespace Updater::Core::Extensions {

class StreamExtensions {
public:
    // Writes count bytes of buffer from offset on to stream on a pool thread, then returns the
    // buffer (an array of Common::ByteArrayPool::Shared()) to the pool without clearing it. When
    // the write fails, the task fails with the error and the buffer is freed instead. A stop
    // request before the write ends the task with OperationCanceledException. The stream must
    // stay alive, and untouched by others, until the task has finished. An offset and count that
    // do not fit the buffer throw ArgumentOutOfRangeException at the call.
    static QFuture<void> WriteAndReleaseAsync(Streams::Stream& stream, std::vector<std::byte>&& buffer,
                                              std::int32_t offset, std::int32_t count, std::stop_token token = {});

    // The same write on the calling thread, for a block that no further read could overlap (the
    // last one of a file): the errors are those of the task above, thrown at the call.
    static void WriteAndRelease(Streams::Stream& stream, std::vector<std::byte>&& buffer, std::int32_t offset,
                                std::int32_t count, const std::stop_token& token = {});
};

} // namespace Updater::Core::Extensions
