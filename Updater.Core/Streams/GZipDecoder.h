#pragma once

// A read-only stream that decodes the gzip data (RFC 1952, inflate by zlib) of its source, read
// forward only. Data that holds several gzip members one after another decodes to the members'
// output in order. Corrupt data, a failed trailer check or data that ends inside a member throws
// IOException; a source with no bytes at all decodes to nothing. The decoder owns its source:
// disposing the decoder disposes the source.

#include "Updater.Core/Streams/Stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Updater::Core::Streams {

class GZipDecoder final : public Stream {
public:
    // Compressed bytes are read from the source inputBufferSize at a time, into an array of the
    // shared pool. A missing source: ArgumentNullException("source").
    GZipDecoder(std::unique_ptr<Stream> source, std::size_t inputBufferSize);
    ~GZipDecoder() override;

    using Stream::Dispose;

    bool CanRead() const override;
    bool CanWrite() const override { return false; }
    bool CanSeek() const override { return false; }
    std::int64_t Length() override;
    std::int64_t Position() override;
    void SetPosition(std::int64_t value) override;
    void Flush() override {}
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetLength(std::int64_t value) override;
    // Fills up to count bytes; fewer only at the end of the data, 0 after it.
    std::int32_t Read(std::span<std::byte> buffer, std::int32_t offset, std::int32_t count) override;
    void Write(std::span<const std::byte> buffer, std::int32_t offset, std::int32_t count) override;

protected:
    void Dispose(bool disposing) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Updater::Core::Streams
