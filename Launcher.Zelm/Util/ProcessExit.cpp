#include "Launcher.Zelm/Util/ProcessExit.h"

#include <QCoreApplication>

#include <mutex>

namespace Launcher::Zelm::Util {

namespace {

std::mutex& HandlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

ProcessExit::Handler& CurrentHandler()
{
    static ProcessExit::Handler handler;
    return handler;
}

} // namespace

void ProcessExit::Exit(int exitCode)
{
    Handler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = CurrentHandler();
    }
    if (handler)
        handler(exitCode);
    else
        QCoreApplication::exit(exitCode);
}

ProcessExit::Handler ProcessExit::SetHandler(Handler handler)
{
    std::lock_guard lock(HandlerMutex());
    return std::exchange(CurrentHandler(), std::move(handler));
}

} // namespace Launcher::Zelm::Util
