#pragma once

// Creating a file for writing that nobody else may open while it is written, and that is never
// reached through a link: a link (on Windows any reparse point) at the file's path is not
// followed, and the open fails instead.

#include <filesystem>

namespace Updater::Core::Platform {

class UnsharedFile {
public:
    UnsharedFile() = delete;

    // A C runtime descriptor open for writing only, the file created or truncated to 0 bytes, in
    // binary mode and not inherited by child processes; on Windows shared with nobody (share mode
    // 0). -1 with errno set on failure: ELOOP when a link stands at path, EISDIR for a folder,
    // EBUSY when another handle has the file open (Windows), ENOENT for a missing folder, EACCES
    // when access is denied.
    static int Create(const std::filesystem::path& path);
};

} // namespace Updater::Core::Platform
