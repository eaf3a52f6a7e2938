/*
 * Sends errors from the reactive layer down one path: each is logged first, then queued for the UI
 * thread, where it ends the event loop.
 */
#include "Launcher.Zelm/ObservableExceptionHandler.h"

#include "Launcher.Zelm/Reactive/DefaultExceptionHandler.h"
#include "Updater.Core/Logging/Log.h"

namespace Launcher::Zelm {

using Updater::Core::Logging::Log;

void ObservableExceptionHandler::OnNext(const std::exception_ptr& error) const
{
    Log::Error(error, "Unhandled exception in Reactive Extensions");
    Reactive::DefaultExceptionHandler::RethrowOnUiThread(error);
}

void ObservableExceptionHandler::OnError(const std::exception_ptr& error) const
{
    OnNext(error);
}

void ObservableExceptionHandler::Install()
{
    // The lambda owns its handler, so nothing else has to outlive the registration.
    Reactive::DefaultExceptionHandler::Set(
        [handler = ObservableExceptionHandler()](std::exception_ptr error) { handler.OnNext(error); });
}

} // namespace Launcher::Zelm
