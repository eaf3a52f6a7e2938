/*
 * Checks that the gzip decoder gives back the original bytes of single- and multi-member input,
 * and that damaged input raises IOException. Both tests go through one helper, which writes the
 * bytes to a file and reads them back through a decoder until a read returns 0.
 */
#include "Support/TempDir.h"
#include "Support/TestRelease.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Streams/FileStream.h"
#include "Updater.Core/Streams/GZipDecoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using Updater::Core::Common::IOException;
using Updater::Core::Streams::FileStream;
using Updater::Core::Streams::GZipDecoder;
using TestSupport::TestRelease;

namespace {

// Decodes bytes (kept in a file) with the given input and output block sizes.
std::string Decode(const TestSupport::TempDir& dir, const std::string& bytes, std::size_t inputSize,
                   std::size_t outputSize)
{
    const auto path = dir / "data.gz";
    // The temporary stream is destroyed at the end of this statement, so the data is flushed and
    // closed before FileStream opens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    GZipDecoder decoder(std::make_unique<FileStream>(path), inputSize);
    std::string out;
    std::vector<std::byte> buffer(outputSize);
    for (;;) {
        const std::int32_t n = decoder.Read(buffer, 0, static_cast<std::int32_t>(buffer.size()));
        if (n == 0)
            break;
        // A full block skips the second read, which would otherwise swallow a byte. After a short
        // block, that read must return 0.
        EXPECT_TRUE(n == static_cast<std::int32_t>(buffer.size()) || decoder.Read(buffer, 0, 1) == 0)
            << "a short read before the end";
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    }
    return out;
}

} // namespace

TEST(GZipDecoderTests, DecodesEveryMemberWhateverTheBlockSizes)
{
    TestSupport::TempDir dir;
    // With 120,000 bytes, a 1,000,000-byte buffer must be filled by one short read, while 7-byte
    // blocks end with a short read of 6.
    const std::string data = TestRelease::PseudoRandomBytes(70'000, 3) + std::string(50'000, 'a');
    const struct {
        int members;
        std::size_t inputSize;
        std::size_t outputSize;
    } cases[] = {{1, 131'072, 1'000'000}, {4, 131'072, 4096}, {4, 1, 7}, {3, 17, 65'536}, {5, 4096, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.members << " " << c.inputSize << " " << c.outputSize);
        EXPECT_TRUE(Decode(dir, TestRelease::Gzip(data, c.members), c.inputSize, c.outputSize) == data);
    }
    // An empty file holds no member at all, yet counts as empty output, not as an error.
    EXPECT_EQ(Decode(dir, "", 4096, 4096), "");
    EXPECT_EQ(Decode(dir, TestRelease::Gzip("", 1), 4096, 4096), "");
}

TEST(GZipDecoderTests, BrokenDataIsAnIOException)
{
    TestSupport::TempDir dir;
    const std::string gzip = TestRelease::Gzip(std::string(100'000, 'x') + "tail", 2);
    std::string badCrc = gzip;
    // The gzip trailer is 8 bytes, CRC first and then length, so size - 6 hits the third CRC byte
    // of the last member.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
    const std::string cases[] = {
        gzip.substr(0, gzip.size() - 3),    // ends inside a member
        gzip + "garbage",                    // something that is no gzip member follows
        badCrc,                              // trailer check fails
        std::string("not gzip at all"),
    };
    for (const auto& bytes : cases)
        EXPECT_THROW(Decode(dir, bytes, 1000, 1000), IOException);
}
