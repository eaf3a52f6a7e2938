#pragma once

// Local paths of the client files named in a patch list.

#include <filesystem>
#include <optional>
#include <string>

namespace Updater::Core::Extensions {

class PathExtensions {
public:
    // The client folder joined with a path of a patch list. The path comes from the file servers,
    // so it must stay inside the folder: a missing path is ArgumentNullException ("path"); a rooted
    // path, one with a drive, a ".." part (with either slash) or a NUL character is
    // ArgumentException ("path").
    static std::filesystem::path CombineUnder(const std::string& root, const std::optional<std::string>& relative);
};

} // namespace Updater::Core::Extensions
