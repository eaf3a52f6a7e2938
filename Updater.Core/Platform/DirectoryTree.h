#pragma once

// Deleting a folder tree without ever following a link. On Windows a directory junction (a
// reparse point) is not a symbolic link to std::filesystem there, so std::filesystem::remove_all
// would walk into it and delete what it points to; here every link and junction, at the top or
// anywhere below, is removed itself and its target is left as it is.

#include <filesystem>

namespace Updater::Core::Platform {

class DirectoryTree {
public:
    DirectoryTree() = delete;

    // Removes path with everything in it; a link or junction at path is removed itself. Nothing
    // happens when path does not exist. Throws Common::IOException when an entry cannot be removed;
    // what was removed before stays removed.
    static void RemoveAll(const std::filesystem::path& path);
};

} // namespace Updater::Core::Platform
