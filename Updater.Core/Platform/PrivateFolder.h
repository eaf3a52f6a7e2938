#pragma once

#include <filesystem>

namespace Updater::Core::Platform {

// A folder that holds files only their owner may see. On POSIX the folders it creates have mode
// 0700 from the start, and a folder is used only when it is the user's own and closed to others
// (no group or other access bits). On Windows the folder inherits the access rules of the folder
// it is made in (the user's profile), and an existing one is taken as it is.
class PrivateFolder {
public:
    // Creates the folder and its missing parents, then Verify. Common::IOException on failure.
    static void Create(const std::filesystem::path& folder);
    // Common::IOException when the folder cannot be examined or is not private (POSIX); does
    // nothing on Windows.
    static void Verify(const std::filesystem::path& folder);
};

} // namespace Updater::Core::Platform
