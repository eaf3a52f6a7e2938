#include "Support/Deadline.h"
#include "Updater.Core/Common/ByteArrayPool.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Extensions/StreamExtensions.h"
#include "Updater.Core/Streams/Stream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

using Updater::Core::Common::ArgumentOutOfRangeException;
using Updater::Core::Common::ByteArrayPool;
using Updater::Core::Common::OperationCanceledException;
using Updater::Core::Common::Tasks;
using Updater::Core::Extensions::StreamExtensions;

namespace {

// Keeps what is written to it and the thread of each write; fails writes when told to.
class RecordingStream final : public Updater::Core::Streams::Stream {
public:
    std::string bytes;
    std::vector<std::thread::id> writers;
    bool fail = false;

    bool CanRead() const override { return false; }
    bool CanWrite() const override { return true; }
    bool CanSeek() const override { return false; }
    std::int64_t Length() override { return static_cast<std::int64_t>(bytes.size()); }
    std::int64_t Position() override { return Length(); }
    void SetPosition(std::int64_t) override {}
    void Flush() override {}
    std::int64_t Seek(std::int64_t, Updater::Core::Streams::SeekOrigin) override { return Length(); }
    void SetLength(std::int64_t) override {}
    std::int32_t Read(std::span<std::byte>, std::int32_t, std::int32_t) override { return 0; }
    void Write(std::span<const std::byte> buffer, std::int32_t offset, std::int32_t count) override
    {
        writers.push_back(std::this_thread::get_id());
        if (fail)
            throw std::runtime_error("disk full");
        bytes.append(reinterpret_cast<const char*>(buffer.data()) + offset, static_cast<std::size_t>(count));
    }
};

std::vector<std::byte> RentWith(const std::string& text)
{
    auto buffer = ByteArrayPool::Shared().Rent(81920);
    for (std::size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<std::byte>(text[i]);
    return buffer;
}

} // namespace

// Both forms write the range of the buffer and hand the buffer back to the pool; the one without
// a task writes on the calling thread and starts nothing on the pool.
TEST(StreamExtensionsTests, WriteTheRangeAndReturnTheBufferWithOrWithoutATask)
{
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "WriteAndReleaseAsync" : "WriteAndRelease");
        RecordingStream stream;
        auto buffer = RentWith("xxhello");
        const std::byte* array = buffer.data();
        const std::uint64_t tasksBefore = Tasks::StartedCount();
        if (async)
            TestSupport::Await(StreamExtensions::WriteAndReleaseAsync(stream, std::move(buffer), 2, 5));
        else
            StreamExtensions::WriteAndRelease(stream, std::move(buffer), 2, 5);
        EXPECT_EQ(stream.bytes, "hello");
        if (!async) {
            EXPECT_EQ(Tasks::StartedCount(), tasksBefore);
            EXPECT_EQ(stream.writers, std::vector<std::thread::id>{std::this_thread::get_id()});
        }
        EXPECT_EQ(ByteArrayPool::Shared().Rent(81920).data(), array); // the same array, back in the pool
    }
}

TEST(StreamExtensionsTests, WriteAndReleaseRefusesBadRangesAStopRequestAndPassesWriteErrors)
{
    RecordingStream stream;
    EXPECT_THROW(StreamExtensions::WriteAndRelease(stream, RentWith("a"), -1, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(StreamExtensions::WriteAndRelease(stream, RentWith("a"), 81920, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(StreamExtensions::WriteAndRelease(stream, RentWith("a"), 0, 81921), ArgumentOutOfRangeException);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(StreamExtensions::WriteAndRelease(stream, RentWith("a"), 0, 1, stop.get_token()),
                 OperationCanceledException);
    EXPECT_TRUE(stream.writers.empty());

    stream.fail = true;
    EXPECT_THROW(StreamExtensions::WriteAndRelease(stream, RentWith("a"), 0, 1), std::runtime_error);
    EXPECT_EQ(stream.writers.size(), 1u);
}
