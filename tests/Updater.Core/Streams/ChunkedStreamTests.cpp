#include "Support/TempDir.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/TsanAnnotations.h"
#include "Updater.Core/Pipelines/DecompressPipeline.h"
#include "Updater.Core/Streams/ChunkedStream.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Updater::Core;
using Streams::ChunkedStream;
using Streams::SeekOrigin;
using Streams::StreamChunk;

namespace {

class ChunkedStreamTest : public ::testing::Test {
protected:
    // A part file holding `content`, counted as `size` bytes (its content's length by default).
    StreamChunk Part(const std::string& name, const std::string& content, std::int64_t size = -1)
    {
        const auto path = dir_ / name;
        // Writing the same name again replaces the file, which lets a test restore a deleted part.
        std::ofstream(path, std::ios::binary) << content;
        return StreamChunk{0, path.string(), size < 0 ? static_cast<std::int64_t>(content.size()) : size, 0};
    }

    static std::string Read(ChunkedStream& stream, int count)
    {
        // Two spare bytes come before the target, so a stream that ignored the offset and wrote at
        // 0 would give shifted text. Only the n bytes reported as read are returned.
        std::vector<std::byte> buffer(static_cast<std::size_t>(count) + 2);
        const int n = stream.Read(buffer, 2, count);
        return {reinterpret_cast<const char*>(buffer.data()) + 2, static_cast<std::size_t>(n)};
    }

    TestSupport::TempDir dir_;
};

// The message of an I/O error and the messages of the errors nested in it, outermost first.
std::vector<std::string> Messages(const std::function<void()>& action)
{
    std::vector<std::string> messages;
    // The function calls itself for a nested error, so it captures itself by reference.
    // rethrow_if_nested does nothing when no error is nested, which ends the recursion at the
    // innermost one.
    std::function<void(const std::exception&)> collect = [&](const std::exception& e) {
        const auto* own = dynamic_cast<const Common::Exception*>(&e);
        messages.push_back(own ? own->Message() : e.what());
        try {
            std::rethrow_if_nested(e);
        } catch (const std::exception& inner) {
            collect(inner);
        }
    };
    try {
        action();
        messages.push_back("<no error>");
    } catch (const Common::IOException& e) {
        collect(e);
    } catch (const std::exception& e) {
        messages.push_back(std::string("<not an I/O error> ") + e.what());
    }
    return messages;
}

} // namespace

TEST_F(ChunkedStreamTest, ReadPassesOverAnEmptyPart)
{
    // Length is 5 + 0 + 7 = 12. One read crosses all three parts, and a read at the end gives no
    // bytes and no error.
    ChunkedStream stream(std::vector{Part("a", "hello"), Part("b", ""), Part("c", " world!")});
    EXPECT_EQ(stream.Length(), 12);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(Read(stream, 20), "hello world!");
    EXPECT_EQ(stream.Position(), 12);
    EXPECT_EQ(Read(stream, 20), "");
}

TEST_F(ChunkedStreamTest, ReadOfExactlyWhatIsLeftStaysOnThePart)
{
    ChunkedStream stream(std::vector{Part("a", "12345"), Part("b", "6789")});
    // Five bytes use up part a, but the stream moves on only when a later read needs more, so a is
    // still current. The read of 3 then enters b and leaves the position at 5 + 3 = 8.
    EXPECT_EQ(Read(stream, 5), "12345");
    EXPECT_EQ(stream.CurrentChunk().FilePath, (dir_ / "a").string());
    EXPECT_TRUE(stream.HasNextChunk());
    EXPECT_EQ(Read(stream, 3), "678");
    EXPECT_EQ(stream.CurrentChunk().FilePath, (dir_ / "b").string());
    EXPECT_FALSE(stream.HasNextChunk());
    EXPECT_EQ(stream.Position(), 8);
}

// Reading follows the files; Length and Position count the listed sizes.
TEST_F(ChunkedStreamTest, PartLongerThanItsSize)
{
    // Part a holds six bytes but is listed with four. Length is 4 + 3 = 7, yet the read takes all
    // six bytes of a and one of b, and Position counts the listed 4 plus 1.
    ChunkedStream stream(std::vector{Part("a", "abcdef", 4), Part("b", "xyz")});
    EXPECT_EQ(stream.Length(), 7);
    EXPECT_EQ(Read(stream, 7), "abcdefx");
    EXPECT_EQ(stream.Position(), 4 + 1);
}

TEST_F(ChunkedStreamTest, Seek)
{
    ChunkedStream stream(std::vector{Part("a", "hello"), Part("b", ""), Part("c", " world!")});
    // Part c starts at 5, so 11 is its last byte. From the end, 12 - 7 = 5 lands on the first byte
    // of c, past the empty part. Reading three bytes moves the position to 8, and 8 - 6 = 2.
    EXPECT_EQ(stream.Seek(11, SeekOrigin::Begin), 11);
    EXPECT_EQ(Read(stream, 5), "!");
    EXPECT_EQ(stream.Seek(-7, SeekOrigin::End), 5);
    EXPECT_EQ(Read(stream, 3), " wo");
    EXPECT_EQ(stream.Seek(-6, SeekOrigin::Current), 2);
    EXPECT_EQ(Read(stream, 4), "llo "); // on through the empty part
    stream.SetPosition(4);
    EXPECT_EQ(Read(stream, 2), "o ");

    // Two errors are told apart: 12 equals the length, so it is in range but no part holds a byte
    // there, while -1 and 13 lie outside 0 to 12. The sum 12 + INT64_MAX does not fit in 64 bits
    // and must still be reported as a bad position.
    const struct {
        std::int64_t offset;
        SeekOrigin origin;
        const char* error;
    } failures[] = {
        {12, SeekOrigin::Begin, "Не удалось найти чанк для указанной позиции"},
        {0, SeekOrigin::End, "Не удалось найти чанк для указанной позиции"},
        {-1, SeekOrigin::Begin, "Некорректная позиция"},
        {13, SeekOrigin::Begin, "Некорректная позиция"},
        {INT64_MAX, SeekOrigin::End, "Некорректная позиция"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(Messages([&] { stream.Seek(f.offset, f.origin); }), std::vector<std::string>{f.error})
            << f.offset;
    try {
        // An origin other than the three used above is an argument error, not an I/O error, so it
        // is caught directly and not through Messages.
        stream.Seek(0, static_cast<SeekOrigin>(3));
        ADD_FAILURE();
    } catch (const Common::ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "origin");
    }
}

// Listed sizes that add up past the 64-bit limit: Length, Position and Seek stop at the limit.
TEST_F(ChunkedStreamTest, ListedSizesBeyondTheLimitStopAtIt)
{
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    ChunkedStream stream(std::vector{Part("a", "abc", Max), Part("b", "de", Max), Part("c", "f", 5)});
    EXPECT_EQ(stream.Length(), Max);
    EXPECT_EQ(Read(stream, 10), "abcdef");
    EXPECT_EQ(stream.Position(), Max);
    EXPECT_EQ(stream.Seek(1, SeekOrigin::Begin), 1);
    EXPECT_EQ(Read(stream, 1), "b");
    EXPECT_EQ(Messages([&] { stream.Seek(Max, SeekOrigin::Begin); }),
              std::vector<std::string>{"Не удалось найти чанк для указанной позиции"});
}

TEST_F(ChunkedStreamTest, EmptyList)
{
    // An empty list is valid and reads as an empty stream, though even position 0 cannot be sought
    // because no part holds it. A list that is absent is refused by the constructor.
    ChunkedStream stream(std::vector<StreamChunk>{});
    EXPECT_EQ(Read(stream, 10), "");
    EXPECT_EQ(stream.Length(), 0);
    EXPECT_EQ(Messages([&] { stream.Seek(0, SeekOrigin::Begin); }),
              std::vector<std::string>{"Не удалось найти чанк для указанной позиции"});
    try {
        ChunkedStream missing(std::nullopt);
        ADD_FAILURE();
    } catch (const Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "chunks");
    }
}

TEST_F(ChunkedStreamTest, DeletedPartFiles)
{
    const auto first = Part("a", "hello");
    const auto second = Part("b", "world");
    {
        ChunkedStream stream(std::vector{first, second});
        // The file is deleted between construction and the first read, so the failure must surface
        // in the read, as the error of opening the first part.
        std::filesystem::remove(first.FilePath);
        EXPECT_EQ(Messages([&] { Read(stream, 4); }),
                  (std::vector<std::string>{"Ошибка при открытии первого чанка для чтения",
                                            "Не удалось открыть чанк " + first.FilePath + ": Файл чанка не найден: " +
                                                first.FilePath,
                                            "Файл чанка не найден: " + first.FilePath}));
    }
    // Restores the file under the same path, so the chunk in first is valid again and only the
    // second part is missing.
    Part("a", "hello");
    std::filesystem::remove(second.FilePath);
    ChunkedStream stream(std::vector{first, second});
    // The read takes five bytes from a and then fails on b. The exception takes the place of a
    // byte count, and the stream is left on the part that could not be opened.
    EXPECT_EQ(Messages([&] { Read(stream, 8); }),
              (std::vector<std::string>{"Ошибка при переходе к следующему чанку",
                                        "Не удалось открыть чанк " + second.FilePath + ": Файл чанка не найден: " +
                                            second.FilePath,
                                        "Файл чанка не найден: " + second.FilePath}));
    EXPECT_EQ(stream.CurrentChunk(), second);
}

TEST_F(ChunkedStreamTest, WriteAndSetLengthAreRefused)
{
    ChunkedStream stream(std::vector{Part("a", "hello")});
    EXPECT_TRUE(stream.CanRead());
    EXPECT_TRUE(stream.CanSeek());
    EXPECT_FALSE(stream.CanWrite());
    const std::vector<std::byte> data(4);
    try {
        // The offset and count do not fit the four-byte buffer: the refusal to write must win over
        // any argument error.
        stream.Write(data, -1, 100);
        ADD_FAILURE();
    } catch (const Common::NotSupportedException& e) {
        EXPECT_EQ(e.Message(), "Поток открыт только для чтения");
    }
    try {
        stream.SetLength(3);
        ADD_FAILURE();
    } catch (const Common::NotSupportedException& e) {
        EXPECT_EQ(e.Message(), "Невозможно изменить длину в режиме чтения");
    }
}

TEST_F(ChunkedStreamTest, ReadArgumentsMustFitTheBuffer)
{
    ChunkedStream stream(std::vector{Part("a", "hello")});
    std::vector<std::byte> buffer(4);
    // 1 + 4 = 5 exceeds the buffer of 4, which is a fault of the combination; a negative offset or
    // count is out of range by itself.
    EXPECT_THROW(stream.Read(buffer, 1, 4), Common::ArgumentException);
    EXPECT_THROW(stream.Read(buffer, -1, 1), Common::ArgumentOutOfRangeException);
    EXPECT_THROW(stream.Read(buffer, 0, -1), Common::ArgumentOutOfRangeException);
}

TEST(StreamChunk, TextAndEquality)
{
    const StreamChunk chunk{3, "/x/0.part", 5, 7};
    EXPECT_EQ(chunk.ToString(), "StreamChunk { Id = 3, FilePath = /x/0.part, ChunkSize = 5, ChunkHash = 7 }");
    EXPECT_EQ(chunk, (StreamChunk{3, "/x/0.part", 5, 7}));
    EXPECT_NE(chunk, (StreamChunk{3, "/x/0.part", 5, 8}));
}

// A part file stream may give fewer bytes than asked (what is left in its 4,096-byte buffer); the
// chunked stream must still deliver every byte of each part before it moves to the next. Part
// layouts around the file buffer and the decoder's read size, against several read patterns.
TEST_F(ChunkedStreamTest, ShortReadsOfAPartLoseNothing)
{
    constexpr int FileBuffer = 4096;
    // Taken from the pipeline, so the layouts follow its real read size. It must be at least
    // 4,093, or Decoder - FileBuffer + 3 below turns negative and its cast to size_t becomes huge.
    constexpr int Decoder = static_cast<int>(Pipelines::DecompressPipeline::InputBufferSize);
    const std::vector<std::vector<int>> layouts = {
        {3, 5, 0, 7},
        {FileBuffer - 1, FileBuffer, FileBuffer + 1, 1},
        {Decoder - 100, 50'000, Decoder + 5},
        {Decoder, 0, Decoder - 1, 100, Decoder + 1},
        {1, Decoder - 1, FileBuffer, 0},
        {0, 0, Decoder - FileBuffer + 3, 2 * FileBuffer},
    };
    const std::vector<std::pair<const char*, std::vector<int>>> patterns = {
        {"decoder reads", {Decoder}},
        {"a small read, then large ones", {10, 1 << 20}},
        {"mixed", {1, FileBuffer - 1, FileBuffer + 1, Decoder, 7}},
    };
    int layoutNumber = 0;
    for (const auto& layout : layouts) {
        std::vector<StreamChunk> parts;
        std::string joined;
        for (std::size_t i = 0; i < layout.size(); ++i) {
            std::string bytes(static_cast<std::size_t>(layout[i]), '\0');
            // The part number shifts the values, and j / 251 breaks the repeat every 256 bytes: in
            // part 0, byte 0 is 0 and byte 256 is 1. This helps to expose lost, doubled or swapped
            // pieces.
            for (std::size_t j = 0; j < bytes.size(); ++j)
                bytes[j] = static_cast<char>((j * 131 + i * 17 + j / 251) & 0xFF);
            parts.push_back(Part("l" + std::to_string(layoutNumber) + "p" + std::to_string(i), bytes));
            joined += bytes;
        }
        ++layoutNumber;
        for (const auto& [name, sizes] : patterns) {
            SCOPED_TRACE(::testing::Message() << "layout " << layoutNumber << ", " << name);
            ChunkedStream stream(parts);
            std::string read;
            // The sizes in turn; after the first round the first one is left out.
            for (std::size_t step = 0;; ++step) {
                // For the five mixed sizes rest is 4: steps 0 to 4 use them in order, step 5 gives
                // index 1 + 4 % 4 = 1, step 8 gives index 4 and step 9 is back at 1. For a single
                // size rest is 0, and testing that first avoids a division by zero.
                const std::size_t rest = sizes.size() - 1;
                const int count = step < sizes.size() || rest == 0 ? sizes[std::min(step, rest)]
                                                                   : sizes[1 + (step - 1) % rest];
                const std::string piece = Read(stream, count);
                // An empty piece is taken as the end; if it comes too early, the size check after
                // the loop fails.
                if (piece.empty())
                    break;
                read += piece;
                // Stops the test when the stream delivers too much, since repeated data could keep
                // the loop from ending.
                ASSERT_LE(read.size(), joined.size());
            }
            EXPECT_EQ(read.size(), joined.size());
            // Comparing inside EXPECT_TRUE keeps the long binary strings out of a failure message.
            EXPECT_TRUE(read == joined);
        }
    }
}

// A request that runs across thousands of empty and one-byte parts: the same bytes and errors on a
// thread whose stack holds a few thousand nested calls at most.
TEST_F(ChunkedStreamTest, ManySmallPartsReadOnASmallStack)
{
    constexpr int Count = 8'000;
    constexpr int MissingPart = 7'001;
    std::vector<StreamChunk> parts;
    std::string joined;
    for (int i = 0; i < Count; ++i) {
        const std::string bytes = i % 2 == 0 ? std::string() : std::string(1, static_cast<char>('a' + i % 26));
        parts.push_back(Part("m" + std::to_string(i), bytes));
        joined += bytes;
    }
    const int decoderRead = static_cast<int>(Pipelines::DecompressPipeline::InputBufferSize);

    std::unique_ptr<QThread> thread(QThread::create([&] {
        {
            // Small reads across the first parts, then one read of all the rest.
            ChunkedStream stream(parts);
            std::string read;
            for (int i = 0; i < 40; ++i)
                read += Read(stream, 7);
            read += Read(stream, decoderRead);
            EXPECT_TRUE(read == joined);
            EXPECT_EQ(Read(stream, decoderRead), "");
            EXPECT_EQ(stream.CurrentChunk(), parts.back());
        }
        std::filesystem::remove(parts[MissingPart].FilePath);
        ChunkedStream stream(parts);
        EXPECT_EQ(Messages([&] { Read(stream, decoderRead); }),
                  (std::vector<std::string>{"Ошибка при переходе к следующему чанку",
                                            "Не удалось открыть чанк " + parts[MissingPart].FilePath +
                                                ": Файл чанка не найден: " + parts[MissingPart].FilePath,
                                            "Файл чанка не найден: " + parts[MissingPart].FilePath}));
        EXPECT_EQ(stream.CurrentChunk(), parts[MissingPart]);
        // QThread::wait synchronises inside libQt6Core, which ThreadSanitizer does not see.
        UPDATER_TSAN_RELEASE(&parts);
    }));
    thread->setStackSize(512 * 1024);
    thread->start();
    thread->wait();
    UPDATER_TSAN_ACQUIRE(&parts);
}
