#pragma once

// The process-wide event for failed tasks nobody waits for. A task is handed over as such with
// Tasks::Forget; when it fails (a cancellation is no failure), UnobservedTaskException is raised
// once on the thread that completed it. A failure no handler observes is dropped.

#include "Updater.Core/Common/Event.h"
#include "Updater.Core/Common/UnobservedTaskExceptionEventArgs.h"

#include <exception>

namespace Updater::Core::Common {

class TaskScheduler {
public:
    TaskScheduler() = delete;

    static Event<UnobservedTaskExceptionEventArgs>& UnobservedTaskException();

    // Raises the event for the error; true when a handler observed it.
    static bool ReportUnobserved(std::exception_ptr error);
};

} // namespace Updater::Core::Common
