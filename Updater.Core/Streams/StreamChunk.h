#pragma once

// One part of a chunked stream: a part file on disk and its share of the stream's length.

#include <cstdint>
#include <string>

namespace Updater::Core::Streams {

struct StreamChunk {
    std::int32_t Id = 0;
    std::string FilePath;        // full path of the part file
    std::int64_t ChunkSize = 0;  // what the part counts for in Length, Position and Seek
    std::uint32_t ChunkHash = 0; // CRC-32 of the part; never compared here

    friend bool operator==(const StreamChunk&, const StreamChunk&) = default;

    // "StreamChunk { Id = 0, FilePath = /x/0.part, ChunkSize = 5, ChunkHash = 0 }"
    std::string ToString() const;
};

} // namespace Updater::Core::Streams
