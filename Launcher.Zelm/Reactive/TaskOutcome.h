#pragma once

#include "Updater.Core/Common/Exceptions.h"

#include <QFuture>

#include <type_traits>

namespace Launcher::Zelm::Reactive {

// The outcome of a finished task inside a continuation: its result, or its error rethrown with its
// own type (cancelled without an error: OperationCanceledException). The result is copied, not
// taken: taking resets the task's state, which the thread that finished it may still be reading
// while it releases its promise.
class TaskOutcome {
public:
    template <class T>
    static T Of(const QFuture<T>& finished)
    {
        QFuture<T> future = finished;
        future.waitForFinished(); // rethrows a stored error
        if (future.isCanceled())
            throw Updater::Core::Common::OperationCanceledException();
        if constexpr (!std::is_void_v<T>) {
            if (future.resultCount() == 0)
                throw Updater::Core::Common::OperationCanceledException();
            return future.result();
        }
    }
};

} // namespace Launcher::Zelm::Reactive
