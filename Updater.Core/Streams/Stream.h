#pragma once

// The byte-stream base: the operations every stream of the updater offers, so that a decoder can
// read a file stream or a chunked stream alike.

#include "Updater.Core/Streams/SeekOrigin.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Updater::Core::Streams {

class Stream {
public:
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    virtual bool CanRead() const = 0;
    virtual bool CanWrite() const = 0;
    virtual bool CanSeek() const = 0;
    virtual std::int64_t Length() = 0;
    virtual std::int64_t Position() = 0;
    virtual void SetPosition(std::int64_t value) = 0;
    // Releases what the stream holds; the same as Dispose.
    virtual void Close();
    void Dispose() { Close(); }
    virtual void Flush() = 0;
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual void SetLength(std::int64_t value) = 0;
    // Copies up to count bytes into buffer from index offset on; 0 means the end of the stream.
    virtual std::int32_t Read(std::span<std::byte> buffer, std::int32_t offset, std::int32_t count) = 0;
    virtual void Write(std::span<const std::byte> buffer, std::int32_t offset, std::int32_t count) = 0;

protected:
    Stream() = default;
    // Close calls Dispose(true).
    virtual void Dispose(bool disposing);
    // The argument errors of a read or write of count bytes at offset in a buffer of bufferSize bytes.
    static void ValidateBufferArguments(std::size_t bufferSize, std::int32_t offset, std::int32_t count);
    // Where a seek from origin counts from: 0, Position() or Length(); empty for any other origin.
    std::optional<std::int64_t> OriginPosition(SeekOrigin origin);
};

} // namespace Updater::Core::Streams
