#include "Support/TempDir.h"

#include "Updater.Core/Streams/FileStream.h"
#include "Updater.Core/Streams/OutputFileStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Updater::Core;
using Streams::FileStream;
using Streams::OutputFileStream;
using Streams::SeekOrigin;

namespace {

// Every byte value, line ends of both kinds and the byte that ends a text file on Windows (0x1A):
// what a file stream in text mode would change or stop at.
std::vector<std::byte> BinaryContent()
{
    std::vector<std::byte> bytes;
    for (int round = 0; round < 40; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<std::byte>(value));
    for (const char c : std::string("\r\n\n\r\x1a\n"))
        bytes.push_back(static_cast<std::byte>(c));
    return bytes;
}

// A folder name outside every ANSI code page.
const std::filesystem::path NonAnsiFolder = std::filesystem::path(u8"клиент ✓ 客户端");

} // namespace

TEST(FileStreams, BytesWrittenAreTheBytesOnDiskAndTheBytesRead)
{
    TestSupport::TempDir dir;
    const auto folder = dir / NonAnsiFolder;
    std::filesystem::create_directories(folder);
    const auto path = folder / std::filesystem::path(u8"данные.bin");
    const auto content = BinaryContent();

    {
        OutputFileStream out(path, 1000);
        out.Write(content, 0, static_cast<std::int32_t>(content.size()));
        out.Flush();
        EXPECT_EQ(out.Length(), static_cast<std::int64_t>(content.size()));
    }
    ASSERT_EQ(std::filesystem::file_size(path), content.size());
    std::ifstream raw(path, std::ios::binary);
    const std::string onDisk{std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>()};
    EXPECT_EQ(onDisk, std::string(reinterpret_cast<const char*>(content.data()), content.size()));

    FileStream in(path, 777);
    EXPECT_EQ(in.Length(), static_cast<std::int64_t>(content.size()));
    std::vector<std::byte> read(content.size() + 10);
    std::int32_t total = 0;
    for (std::int32_t n; (n = in.Read(read, total, static_cast<std::int32_t>(read.size()) - total)) > 0;)
        total += n;
    read.resize(static_cast<std::size_t>(total));
    EXPECT_EQ(read, content);

    // A seek lands on the byte at that offset.
    const std::int64_t offset = static_cast<std::int64_t>(content.size()) - 4; // "\r\x1a\n" and one before
    EXPECT_EQ(in.Seek(offset, SeekOrigin::Begin), offset);
    std::vector<std::byte> tail(8);
    ASSERT_EQ(in.Read(tail, 0, 8), 4);
    EXPECT_EQ(std::vector<std::byte>(tail.begin(), tail.begin() + 4),
              std::vector<std::byte>(content.end() - 4, content.end()));
}
