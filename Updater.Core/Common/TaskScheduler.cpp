#include "Updater.Core/Common/TaskScheduler.h"

namespace Updater::Core::Common {

Event<UnobservedTaskExceptionEventArgs>& TaskScheduler::UnobservedTaskException()
{
    // Never destroyed: tasks may fail while the process ends.
    static auto* event = new Event<UnobservedTaskExceptionEventArgs>();
    return *event;
}

bool TaskScheduler::ReportUnobserved(std::exception_ptr error)
{
    const UnobservedTaskExceptionEventArgs args(std::move(error));
    UnobservedTaskException().Invoke(nullptr, args);
    return args.Observed();
}

} // namespace Updater::Core::Common
