/*
 * Holds what the streams share: Close leads into the virtual Dispose(bool), and two helpers check
 * buffer arguments and resolve seek origins.
 */
#include "Updater.Core/Streams/Stream.h"

#include "Updater.Core/Common/Exceptions.h"

namespace Updater::Core::Streams {

void Stream::Close()
{
    Dispose(true);
}

void Stream::Dispose(bool) {}

void Stream::ValidateBufferArguments(std::size_t bufferSize, std::int32_t offset, std::int32_t count)
{
    if (offset < 0)
        throw Common::ArgumentOutOfRangeException("offset", "Non-negative number required.");
    if (count < 0)
        throw Common::ArgumentOutOfRangeException("count", "Non-negative number required.");
    // Subtracting avoids an overflowing sum, and the first test keeps the difference from
    // wrapping. For 10 bytes, offset 10 passes with count 0 and fails with count 1.
    if (static_cast<std::size_t>(offset) > bufferSize || static_cast<std::size_t>(count) > bufferSize - offset)
        throw Common::ArgumentException("Offset and length were out of bounds for the array or count is greater "
                                        "than the number of elements from index to the end of the source collection.");
}

std::optional<std::int64_t> Stream::OriginPosition(SeekOrigin origin)
{
    switch (origin) {
    case SeekOrigin::Begin:
        return 0;
    case SeekOrigin::Current:
        return Position();
    case SeekOrigin::End:
        return Length();
    }
    // Reached only by a value cast from outside the enum.
    return std::nullopt;
}

} // namespace Updater::Core::Streams
