#pragma once

// A file created (or truncated) for writing, with a small write buffer; writes of at least the
// buffer's size go straight to the file. One writer at a time: on Windows the file is shared with
// nobody while it is open (POSIX has no share modes). A link at the path is never written through:
// the open fails as for a bad file (Platform::UnsharedFile).

#include "Updater.Core/Streams/Stream.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace Updater::Core::Streams {

class OutputFileStream final : public Stream {
public:
    // IOException (DirectoryNotFoundException for a missing folder) when the file cannot be created,
    // also when a link stands at path or (Windows) another handle has the file open.
    explicit OutputFileStream(const std::filesystem::path& path, std::int32_t bufferSize = 4096);
    ~OutputFileStream() override;

    using Stream::Dispose;

    bool CanRead() const override { return false; }
    bool CanWrite() const override { return fd_ >= 0; }
    bool CanSeek() const override { return false; }
    std::int64_t Length() override;
    std::int64_t Position() override;
    void SetPosition(std::int64_t value) override;
    // Hands the buffered bytes to the file.
    void Flush() override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetLength(std::int64_t value) override;
    std::int32_t Read(std::span<std::byte> buffer, std::int32_t offset, std::int32_t count) override;
    void Write(std::span<const std::byte> buffer, std::int32_t offset, std::int32_t count) override;

protected:
    // Flushes what is buffered (errors are dropped here; call Flush first to see them) and closes.
    void Dispose(bool disposing) override;

private:
    void ThrowIfClosed() const;
    [[noreturn]] void ThrowLastError() const;
    void WriteFile(const std::byte* data, std::size_t count);

    int fd_ = -1;
    std::filesystem::path path_;
    std::vector<std::byte> buffer_;
    std::size_t buffered_ = 0;
    std::int64_t written_ = 0; // bytes handed to the file
};

} // namespace Updater::Core::Streams
