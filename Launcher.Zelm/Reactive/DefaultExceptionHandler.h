#pragma once

#include <exception>
#include <functional>

namespace Launcher::Zelm::Reactive {

// Where an error that escapes a command body goes. The program entry installs its handler; until
// then the error is rethrown on the UI thread (RethrowOnUiThread).
class DefaultExceptionHandler {
public:
    using Handler = std::function<void(std::exception_ptr)>;

    // Installs a handler; an empty one restores the built-in behaviour. Gives the previous one.
    static Handler Set(Handler handler);
    static void Report(std::exception_ptr error);

    // Hands the error to the UI thread, which ends its event loop with it: the loop returns and
    // ThrowPending rethrows the error from there. (An exception must not unwind through the event
    // loop's frames.)
    static void RethrowOnUiThread(std::exception_ptr error);

    // Rethrows the first error handed over by RethrowOnUiThread, if any, and forgets it.
    static void ThrowPending();
};

} // namespace Launcher::Zelm::Reactive
