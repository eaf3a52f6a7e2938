#include "Updater.Core/Streams/OutputFileStream.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/UnsharedFile.h"
#include "Updater.Core/Streams/PosixFile.h"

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

OutputFileStream::OutputFileStream(const std::filesystem::path& path, std::int32_t bufferSize) : path_(path)
{
    if (bufferSize <= 0)
        throw Common::ArgumentOutOfRangeException("bufferSize", "Positive number required.");
    const int fd = Platform::UnsharedFile::Create(path);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            throw Common::IOException("The path " + PosixFile::Quoted(path) +
                                      " is a link; nothing is written through it.");
        if (error == EBUSY)
            throw Common::IOException("The process cannot access the file " + PosixFile::Quoted(path) +
                                      " because it is being used by another process.");
        if (error == ENOENT)
            throw Common::DirectoryNotFoundException("Could not find a part of the path " + PosixFile::Quoted(path) +
                                                     ".");
        if (error == EACCES || error == EPERM || error == EISDIR)
            PosixFile::ThrowAccessDenied(path);
        PosixFile::ThrowError(error, path);
    }
    fd_ = fd;
    buffer_.resize(static_cast<std::size_t>(bufferSize));
}

OutputFileStream::~OutputFileStream()
{
    Dispose(true);
}

void OutputFileStream::Dispose(bool)
{
    if (fd_ < 0)
        return;
    // An exception escaping here would skip the close, and from the destructor it would end the
    // program.
    try {
        Flush();
    } catch (...) {
    }
    ::close(fd_);
    fd_ = -1;
}

void OutputFileStream::ThrowIfClosed() const
{
    PosixFile::ThrowIfClosed(fd_);
}

void OutputFileStream::ThrowLastError() const
{
    PosixFile::ThrowError(errno, path_);
}

void OutputFileStream::WriteFile(const std::byte* data, std::size_t count)
{
    while (count > 0) {
        // write may take fewer bytes than asked. If it takes 6000 of 10000, data moves on by 6000
        // and the loop offers the other 4000.
        const ssize_t n = ::write(fd_, data, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowLastError();
        }
        data += n;
        count -= static_cast<std::size_t>(n);
        written_ += n;
    }
}

std::int64_t OutputFileStream::Length()
{
    ThrowIfClosed();
    return written_ + static_cast<std::int64_t>(buffered_);
}

std::int64_t OutputFileStream::Position()
{
    return Length();
}

void OutputFileStream::SetPosition(std::int64_t)
{
    throw Common::NotSupportedException("Stream does not support seeking.");
}

void OutputFileStream::Flush()
{
    ThrowIfClosed();
    if (buffered_ > 0) {
        const std::size_t n = buffered_;
        // Cleared before the write, so that after a failure the Flush in Dispose does not send
        // again bytes the file may already have taken.
        buffered_ = 0;
        WriteFile(buffer_.data(), n);
    }
}

std::int64_t OutputFileStream::Seek(std::int64_t, SeekOrigin)
{
    throw Common::NotSupportedException("Stream does not support seeking.");
}

void OutputFileStream::SetLength(std::int64_t)
{
    throw Common::NotSupportedException("Stream does not support seeking.");
}

std::int32_t OutputFileStream::Read(std::span<std::byte>, std::int32_t, std::int32_t)
{
    throw Common::NotSupportedException("Stream does not support reading.");
}

void OutputFileStream::Write(std::span<const std::byte> buffer, std::int32_t offset, std::int32_t count)
{
    ValidateBufferArguments(buffer.size(), offset, count);
    ThrowIfClosed();
    const std::byte* data = buffer.data() + offset;
    auto size = static_cast<std::size_t>(count);
    // With a 4096-byte buffer holding 4000, a piece of 96 still fits and stays buffered, while one
    // of 97 forces a flush and then starts the buffer anew. A piece of 4096 is never buffered,
    // even when the buffer is empty.
    if (buffered_ + size <= buffer_.size() && size < buffer_.size()) {
        std::memcpy(buffer_.data() + buffered_, data, size);
        buffered_ += size;
        return;
    }
    Flush();
    if (size >= buffer_.size()) {
        WriteFile(data, size);
        return;
    }
    std::memcpy(buffer_.data(), data, size);
    buffered_ = size;
}

} // namespace Updater::Core::Streams
