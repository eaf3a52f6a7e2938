#include "Updater.Core/Streams/FileStream.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Streams/PosixFile.h"
#include "Updater.Core/Platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Updater::Core::Streams {

FileStream::FileStream(const std::filesystem::path& path, std::int32_t bufferSize) : path_(path)
{
    if (bufferSize <= 0)
        throw Common::ArgumentOutOfRangeException("bufferSize", "Positive number required.");
    const int fd = PosixFile::Open(path, O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            std::error_code ignored;
            if (path.has_parent_path() && !std::filesystem::is_directory(path.parent_path(), ignored))
                throw Common::DirectoryNotFoundException("Could not find a part of the path " +
                                                         PosixFile::Quoted(path) + ".");
            throw Common::FileNotFoundException("Could not find file " + PosixFile::Quoted(path) + ".", Platform::Utf8::FromPath(path));
        }
        if (error == EACCES || error == EPERM)
            PosixFile::ThrowAccessDenied(path);
        PosixFile::ThrowError(error, path);
    }
    if (PosixFile::IsDirectory(fd)) {
        ::close(fd);
        PosixFile::ThrowAccessDenied(path);
    }
    fd_ = fd;
    buffer_.resize(static_cast<std::size_t>(bufferSize));
}

FileStream::~FileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void FileStream::Dispose(bool)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void FileStream::ThrowIfClosed() const
{
    PosixFile::ThrowIfClosed(fd_);
}

void FileStream::ThrowLastError() const
{
    PosixFile::ThrowError(errno, path_);
}

std::int64_t FileStream::Length()
{
    ThrowIfClosed();
    const std::int64_t length = PosixFile::Length(fd_);
    if (length < 0)
        ThrowLastError();
    return length;
}

std::int64_t FileStream::Position()
{
    ThrowIfClosed();
    // After a first Read of 10 bytes has filled a 4096-byte buffer, this is 4096 - (4096 - 10) =
    // 10.
    return filePosition_ - static_cast<std::int64_t>(bufferLength_ - bufferPosition_);
}

void FileStream::Flush()
{
    ThrowIfClosed();
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin)
{
    ThrowIfClosed();
    const auto base = OriginPosition(origin);
    if (!base)
        throw Common::ArgumentException("Invalid seek origin.", "origin");
    std::int64_t target = 0;
    if (__builtin_add_overflow(*base, offset, &target) || target < 0)
        throw Common::IOException("An attempt was made to move the position before the beginning of the stream.");
    if (!PosixFile::SeekTo(fd_, target))
        ThrowLastError();
    filePosition_ = target;
    bufferPosition_ = bufferLength_ = 0;
    return target;
}

void FileStream::SetLength(std::int64_t)
{
    throw Common::NotSupportedException("Stream does not support writing.");
}

void FileStream::Write(std::span<const std::byte>, std::int32_t, std::int32_t)
{
    throw Common::NotSupportedException("Stream does not support writing.");
}

std::int32_t FileStream::ReadFile(std::byte* destination, std::size_t count)
{
    ssize_t n = 0;
    do {
        n = ::read(fd_, destination, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        ThrowLastError();
    filePosition_ += n;
    // The cast loses nothing: count is either a caller's int32 or the buffer size, which was given
    // as an int32.
    return static_cast<std::int32_t>(n);
}

std::int32_t FileStream::Read(std::span<std::byte> buffer, std::int32_t offset, std::int32_t count)
{
    ValidateBufferArguments(buffer.size(), offset, count);
    ThrowIfClosed();
    std::byte* destination = buffer.data() + offset;
    const auto wanted = static_cast<std::size_t>(count);
    // Leftover bytes are returned alone, without topping up from the file: with 96 left and 200
    // wanted the result is 96. A short count is therefore not the end of the file.
    if (bufferPosition_ < bufferLength_) {
        const std::size_t n = std::min(wanted, bufferLength_ - bufferPosition_);
        std::memcpy(destination, buffer_.data() + bufferPosition_, n);
        bufferPosition_ += n;
        return static_cast<std::int32_t>(n);
    }
    if (wanted == 0)
        return 0;
    // The buffer is empty here, so a large read can go straight to the caller's memory without
    // putting bytes out of order.
    if (wanted >= buffer_.size())
        return ReadFile(destination, wanted);
    bufferPosition_ = 0;
    bufferLength_ = 0;
    bufferLength_ = static_cast<std::size_t>(ReadFile(buffer_.data(), buffer_.size()));
    const std::size_t n = std::min(wanted, bufferLength_);
    std::memcpy(destination, buffer_.data(), n);
    bufferPosition_ = n;
    return static_cast<std::int32_t>(n);
}

} // namespace Updater::Core::Streams
