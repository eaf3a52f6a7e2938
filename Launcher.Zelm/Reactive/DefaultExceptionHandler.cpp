/*
 * Keeps the current handler and one slot for a pending error, both guarded by the same mutex.
 * Report calls the handler or falls back to RethrowOnUiThread, which fills the slot and stops the
 * event loop; ThrowPending has to follow the loop's return for the error to surface.
 */
#include "Launcher.Zelm/Reactive/DefaultExceptionHandler.h"

#include "Launcher.Zelm/Reactive/UiScheduler.h"

#include <QCoreApplication>

#include <mutex>
#include <utility>

namespace Launcher::Zelm::Reactive {

namespace {

std::mutex mutex;

DefaultExceptionHandler::Handler& CurrentHandler()
{
    static DefaultExceptionHandler::Handler handler;
    return handler;
}

std::exception_ptr& Pending()
{
    static std::exception_ptr pending;
    return pending;
}

} // namespace

DefaultExceptionHandler::Handler DefaultExceptionHandler::Set(Handler handler)
{
    std::lock_guard lock(mutex);
    return std::exchange(CurrentHandler(), std::move(handler));
}

void DefaultExceptionHandler::Report(std::exception_ptr error)
{
    Handler handler;
    {
        std::lock_guard lock(mutex);
        // Copied so the call happens outside the lock; a handler may then call Set or Report
        // without deadlocking.
        handler = CurrentHandler();
    }
    if (handler)
        handler(error);
    else
        RethrowOnUiThread(error);
}

void DefaultExceptionHandler::RethrowOnUiThread(std::exception_ptr error)
{
    UiScheduler::Post([error] {
        {
            std::lock_guard lock(mutex);
            // The first error wins; later ones posted before ThrowPending are dropped here.
            if (!Pending())
                Pending() = error;
        }
        QCoreApplication::exit(1);
    });
}

void DefaultExceptionHandler::ThrowPending()
{
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex);
        error = std::exchange(Pending(), nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace Launcher::Zelm::Reactive
