#pragma once

// How the launcher ends its process at once with an exit code (after a successful game start): no
// window is closed, the service container is not disposed. The program entry may install a hook;
// the default ends the process with the code.

#include <functional>

namespace Launcher::Zelm::Util {

class ProcessExit {
public:
    using Hook = std::function<void(int exitCode)>;

    // Installs the hook; an empty one restores the default. Gives the previous one.
    static Hook Set(Hook hook);

    // Runs the hook, or ends the process with the code (standard streams flushed, no destructors).
    static void Exit(int exitCode);
};

} // namespace Launcher::Zelm::Util
