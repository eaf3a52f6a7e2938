#pragma once

// Unpacks a zip archive (the launcher package) into a folder, keeping the archive's folder
// structure. The archive is outside input: every entry must be a relative path of plain names
// that stays inside the folder, and links are refused; all entries are checked before anything
// is written.

#include <filesystem>

namespace Launcher::Zelm::Util {

class ZipExtractor {
public:
    // Throws Updater::Core::Common::IOException for an unreadable or corrupt archive, a refused
    // entry, an entry whose file already exists, or a file that cannot be written.
    static void ExtractToDirectory(const std::filesystem::path& archive, const std::filesystem::path& destination);
};

} // namespace Launcher::Zelm::Util
