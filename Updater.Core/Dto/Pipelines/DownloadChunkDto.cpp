/*
 * Builds the item for one chunk and works out the file's chunk count once, at construction.
 */
#include "Updater.Core/Dto/Pipelines/DownloadChunkDto.h"

#include <utility>

namespace Updater::Core::Dto::Pipelines {

DownloadChunkDto::DownloadChunkDto(std::string server, std::shared_ptr<const Models::Patches::PatchFile> file,
                                   std::string targetPath, Models::Patches::FileChunk chunk)
    : DownloadDto(std::move(server), std::move(file), std::move(targetPath)), chunk_(std::move(chunk))
{
    // Read through File() because the file parameter has been moved from; the base constructor has
    // already rejected null.
    const auto& chunks = File().Chunks;
    chunksCount_ = chunks.has_value() ? static_cast<std::int32_t>(chunks->size()) : 0;
}

} // namespace Updater::Core::Dto::Pipelines
