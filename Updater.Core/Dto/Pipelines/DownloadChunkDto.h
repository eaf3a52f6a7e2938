#pragma once

// One listed chunk of a chunked file. Its part key is the chunk's Id; its part file is named by
// the chunk's position in the file's list.

#include "Updater.Core/Dto/Pipelines/DownloadDto.h"
#include "Updater.Core/Models/Patches/FileChunk.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Updater::Core::Dto::Pipelines {

class DownloadChunkDto : public DownloadDto {
public:
    DownloadChunkDto(std::string server, std::shared_ptr<const Models::Patches::PatchFile> file,
                     std::string targetPath, Models::Patches::FileChunk chunk);

    std::int32_t Index() const override { return chunk_.Id; }

    const Models::Patches::FileChunk& Chunk() const noexcept { return chunk_; }
    // Number of entries in the file's Chunks (0 when it has none).
    std::int32_t ChunksCount() const noexcept { return chunksCount_; }

private:
    Models::Patches::FileChunk chunk_;
    std::int32_t chunksCount_ = 0;
};

} // namespace Updater::Core::Dto::Pipelines
