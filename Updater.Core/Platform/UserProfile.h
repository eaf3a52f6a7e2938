#pragma once

// The current user's profile folder and the creation time of a folder.
// Windows: the known folder FOLDERID_Profile; the creation time GetFileAttributesExW gives.
// Elsewhere (stand-in): $HOME (the password database when it is unset); the birth time statx
// gives, none where the file system keeps none.

#include <chrono>
#include <filesystem>
#include <optional>

namespace Updater::Core::Platform {

class UserProfile {
public:
    UserProfile() = delete;

    // Throws Win32Exception when the system does not give the folder.
    static std::filesystem::path Folder();
    // Whole seconds (truncated) in UTC. Throws Common::IOException when the folder cannot be
    // queried (missing, not accessible).
    static std::optional<std::chrono::sys_seconds> CreationTimeUtc(const std::filesystem::path& folder);
};

} // namespace Updater::Core::Platform
