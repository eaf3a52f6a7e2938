#pragma once

// A file opened for reading, with a small read buffer. Other readers are welcome; POSIX has no
// share modes, so unlike on Windows writers cannot be kept out while it is open.

#include "Updater.Core/Streams/Stream.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace Updater::Core::Streams {

class FileStream final : public Stream {
public:
    // The file must exist: FileNotFoundException, DirectoryNotFoundException or IOException
    // (also for access denied) with the platform's kind of text otherwise.
    explicit FileStream(const std::filesystem::path& path, std::int32_t bufferSize = 4096);
    ~FileStream() override;

    using Stream::Dispose;

    bool CanRead() const override { return fd_ >= 0; }
    bool CanWrite() const override { return false; }
    bool CanSeek() const override { return fd_ >= 0; }
    std::int64_t Length() override;
    std::int64_t Position() override;
    void SetPosition(std::int64_t value) override { Seek(value, SeekOrigin::Begin); }
    void Flush() override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetLength(std::int64_t value) override;
    std::int32_t Read(std::span<std::byte> buffer, std::int32_t offset, std::int32_t count) override;
    void Write(std::span<const std::byte> buffer, std::int32_t offset, std::int32_t count) override;

protected:
    void Dispose(bool disposing) override;

private:
    void ThrowIfClosed() const;
    [[noreturn]] void ThrowLastError() const;
    std::int32_t ReadFile(std::byte* destination, std::size_t count);

    int fd_ = -1;
    std::filesystem::path path_;
    std::vector<std::byte> buffer_;
    std::size_t bufferPosition_ = 0;
    std::size_t bufferLength_ = 0;
    std::int64_t filePosition_ = 0; // where the descriptor stands
};

} // namespace Updater::Core::Streams
