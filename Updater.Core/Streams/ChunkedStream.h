#pragma once

// An ordered list of part files presented as one read-only, seekable stream. Reading follows the
// part files' real ends (an empty part is passed over); Length, Position and Seek count each part
// as its ChunkSize. One reader at a time.

#include "Updater.Core/Streams/FileStream.h"
#include "Updater.Core/Streams/Stream.h"
#include "Updater.Core/Streams/StreamChunk.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Updater::Core::Streams {

class ChunkedStream final : public Stream {
public:
    // No sequence: ArgumentNullException naming "chunks". Opens nothing.
    explicit ChunkedStream(std::optional<std::vector<StreamChunk>> chunks);

    using Stream::Dispose;

    bool CanRead() const override { return true; }
    bool CanWrite() const override { return false; }
    bool CanSeek() const override { return true; }
    std::int64_t Length() override;
    // Before any part has been opened: 0, the start of the first part.
    std::int64_t Position() override;
    void SetPosition(std::int64_t value) override { Seek(value, SeekOrigin::Begin); }
    void Close() override;
    void Flush() override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetLength(std::int64_t value) override;
    std::int32_t Read(std::span<std::byte> buffer, std::int32_t offset, std::int32_t count) override;
    void Write(std::span<const std::byte> buffer, std::int32_t offset, std::int32_t count) override;

    bool HasNextChunk() const;
    const StreamChunk& CurrentChunk() const;

protected:
    void Dispose(bool disposing) override;

private:
    void OpenCurrentChunk();
    void OpenNextChunk();

    const std::vector<StreamChunk> Chunks;
    std::unique_ptr<FileStream> CurrentStream;
    std::int32_t CurrentChunkIndex = 0;
    std::int64_t CurrentChunkStart = 0;
    std::optional<std::int64_t> CachedLength;
    bool Disposed = false;
};

} // namespace Updater::Core::Streams
