#pragma once

// "<client folder>/.updater" belongs to the updater: part files, their folders and the temporary
// outputs of decompression. Whatever an earlier run left where one of them must go now (a file
// where a folder is needed, a folder where a file is needed) is replaced, so a stale entry never
// blocks a file for good. A link or junction anywhere from ".updater" down is removed itself, so
// nothing is written through one out of the client folder. Paths outside ".updater" are only
// created, never removed.

#include <filesystem>

namespace Updater::Core::Pipelines {

class WorkFolder {
public:
    // Creates folder and its missing parents. Below "<directory>/.updater" (".updater" itself
    // included) an element that stands in the way and is no folder (a link included) is removed
    // first.
    static void EnsureFolder(const std::filesystem::path& directory, const std::filesystem::path& folder);

    // Makes room for a file below "<directory>/.updater": its folder as above, and a folder (or
    // a link) standing at the file's own path is removed. An existing file is left to be replaced.
    static void PrepareFile(const std::filesystem::path& directory, const std::filesystem::path& file);
};

} // namespace Updater::Core::Pipelines
