#include "Launcher.Zelm/Reactive/ReactiveCommandBase.h"

#include "Launcher.Zelm/Reactive/Continuation.h"
#include "Launcher.Zelm/Reactive/DefaultExceptionHandler.h"

#include "Updater.Core/Common/Exceptions.h"

#include <QPromise>

namespace Launcher::Zelm::Reactive {

ReactiveCommandBase::ReactiveCommandBase(Condition condition, QObject* parent) : QObject(parent)
{
    // Without a condition, condition_ keeps its initial true.
    if (condition)
        condition_.setBinding(std::move(condition));
    canExecute_.setBinding([this] { return condition_.value() && !isExecuting_.value(); });
}

QFuture<void> ReactiveCommandBase::Run(const std::function<QFuture<void>()>& body)
{
    isExecuting_ = true;
    QFuture<void> task;
    try {
        task = body();
    } catch (...) {
        DefaultExceptionHandler::Report(std::current_exception());
        EndExecution();
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    }
    // Called whether the task failed, was cancelled or not; not at all once the command is gone.
    return Continuation::Then(this, task, [this](QFuture<void> finished) {
        try {
            finished.waitForFinished();
        } catch (...) {
            DefaultExceptionHandler::Report(std::current_exception());
        }
        EndExecution();
    });
}

void ReactiveCommandBase::EndExecution()
{
    isExecuting_ = false;
}

} // namespace Launcher::Zelm::Reactive
