/*
 * Renders a chunk as one line of text, with the hash in decimal rather than hexadecimal.
 */
#include "Updater.Core/Streams/StreamChunk.h"

namespace Updater::Core::Streams {

std::string StreamChunk::ToString() const
{
    return "StreamChunk { Id = " + std::to_string(Id) + ", FilePath = " + FilePath +
           ", ChunkSize = " + std::to_string(ChunkSize) + ", ChunkHash = " + std::to_string(ChunkHash) + " }";
}

} // namespace Updater::Core::Streams
