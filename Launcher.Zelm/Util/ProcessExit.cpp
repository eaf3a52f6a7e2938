#include "Launcher.Zelm/Util/ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Launcher::Zelm::Util {

namespace {

std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

ProcessExit::Hook& CurrentHook()
{
    static ProcessExit::Hook hook;
    return hook;
}

} // namespace

ProcessExit::Hook ProcessExit::Set(Hook hook)
{
    std::lock_guard lock(HookMutex());
    std::swap(CurrentHook(), hook);
    return hook;
}

void ProcessExit::Exit(int exitCode)
{
    Hook hook;
    {
        std::lock_guard lock(HookMutex());
        hook = CurrentHook();
    }
    if (hook) {
        hook(exitCode);
        return;
    }
    // The log file is written through, so only the standard streams need a flush; destructors of
    // statics and of the running application must not run.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace Launcher::Zelm::Util
