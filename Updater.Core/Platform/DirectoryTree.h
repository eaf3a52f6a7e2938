#pragma once

// Deleting a folder tree without ever following a link, and telling what stands at a path without
// following one. On Windows a directory junction (a reparse point) is not a symbolic link to
// std::filesystem there, so std::filesystem::remove_all, is_directory and is_regular_file would walk
// into it; here every link and junction, at the top or anywhere below, is removed itself and its
// target is left as it is.

#include <filesystem>

namespace Updater::Core::Platform {

class DirectoryTree {
public:
    DirectoryTree() = delete;

    // What stands at a path, the path's last element not followed. Link: a symbolic link, and on
    // Windows every reparse point (junction, folder or file link).
    enum class EntryKind { None, File, Folder, Link };

    // Removes path with everything in it; a link or junction at path is removed itself. Nothing
    // happens when path does not exist. Throws Common::IOException when an entry cannot be removed;
    // what was removed before stays removed.
    static void RemoveAll(const std::filesystem::path& path);

    // None when nothing is (or can be) at path: a folder on the way is missing, or (POSIX) the name
    // is too long. Throws Common::IOException when the entry cannot be looked at.
    static EntryKind Kind(const std::filesystem::path& path);
};

} // namespace Updater::Core::Platform
