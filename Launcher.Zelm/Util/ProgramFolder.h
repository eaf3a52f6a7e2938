#pragma once

#include <filesystem>

namespace Launcher::Zelm::Util {

// The launcher's program folder: the folder of the running executable, which is also the game
// client's folder.
class ProgramFolder {
public:
    static std::filesystem::path Path();
};

} // namespace Launcher::Zelm::Util
