#pragma once

// The downloaded parts of one client file, by part key, handed from the download pipeline to the
// decompress pipeline. The gathering step is the only writer; once the batch has been posted on,
// it is only read.

#include "Updater.Core/Dto/Pipelines/IDownloadDto.h"
#include "Updater.Core/Models/Patches/PatchFile.h"

#include <cstdint>
#include <map>
#include <memory>

namespace Updater::Core::Dto::Pipelines {

struct BatchedChunksDto {
    using ChunkMap = std::map<std::int32_t, std::shared_ptr<const IDownloadDto>>;

    std::shared_ptr<const Models::Patches::PatchFile> File;
    std::shared_ptr<ChunkMap> Chunks;
};

} // namespace Updater::Core::Dto::Pipelines
