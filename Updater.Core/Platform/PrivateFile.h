#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Updater::Core::Platform {

// Whole-file reads and writes of files that only their owner may see. A write goes to a new file
// in the same folder, which then replaces the target in one rename, so the target is never left
// half-written. On POSIX the new file has mode 0600 and is closed on exec; on Windows it inherits
// the folder's access rules (the user's profile), its handle is not inherited, and it is shared
// with nobody while it is written.
class PrivateFile {
public:
    // Common::IOException on failure.
    static void WriteAll(const std::filesystem::path& path, std::string_view content);
    // Common::FileNotFoundException when the file is missing, Common::IOException on other failures.
    static std::string ReadAll(const std::filesystem::path& path);
};

} // namespace Updater::Core::Platform
