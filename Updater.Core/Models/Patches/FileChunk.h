#pragma once

// One published part of a file's compressed download.

#include <cstdint>
#include <optional>
#include <string>

namespace Updater::Core::Models::Patches {

struct FileChunk {
    std::int32_t Id = 0;
    std::optional<std::string> Hash;
    std::int64_t Size = 0;

    friend bool operator==(const FileChunk&, const FileChunk&) = default;
};

} // namespace Updater::Core::Models::Patches
