#pragma once

// Where and how the game executable is started.

#include <optional>
#include <string>

namespace Updater::Core::Models {

struct StartupArgs {
    std::string Directory;                 // directory part of the executable's path, or empty
    std::optional<std::string> FileName;   // file-name part; none when no path is configured
    std::optional<std::string> Arguments;  // argument text as configured

    friend bool operator==(const StartupArgs&, const StartupArgs&) = default;
};

} // namespace Updater::Core::Models
