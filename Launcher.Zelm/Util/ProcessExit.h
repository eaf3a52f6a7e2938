#pragma once

// The one way the launcher ends its own process from inside the UI (the self-update hand-off).
// The program entry may install its own handler; tests install one that records the code.

#include <functional>

namespace Launcher::Zelm::Util {

class ProcessExit {
public:
    using Handler = std::function<void(int exitCode)>;

    // Ends the process through the installed handler; without one, ends the application's event
    // loop with the code, so the program entry returns it.
    static void Exit(int exitCode);

    // Installs the handler (an empty one restores the default) and gives the previous one.
    static Handler SetHandler(Handler handler);
};

} // namespace Launcher::Zelm::Util
