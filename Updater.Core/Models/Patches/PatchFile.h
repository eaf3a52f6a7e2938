#pragma once

// One client file of a patch list: where its compressed download lies and the checksums and sizes
// of both forms.

#include "Updater.Core/Models/Patches/FileChunk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Updater::Core::Models::Patches {

struct PatchFile {
    std::optional<std::string> Path;
    std::optional<std::string> DownloadUrl;
    std::optional<std::string> Hash;
    std::optional<std::string> DownloadHash;
    std::int64_t Size = 0;
    std::int64_t DownloadSize = 0;
    std::optional<std::vector<FileChunk>> Chunks;

    // The download is published in parts: Chunks is present and not empty. Never read from JSON.
    bool Chunked() const { return Chunks.has_value() && !Chunks->empty(); }

    friend bool operator==(const PatchFile&, const PatchFile&) = default;
};

} // namespace Updater::Core::Models::Patches
