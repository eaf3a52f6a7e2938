#pragma once

#include <QFuture>

#include <exception>
#include <functional>

namespace Updater::Core::Dataflow {

class IDataflowBlock {
public:
    virtual ~IDataflowBlock() = default;

    // No more messages will come; the stage completes once it has handed on what it holds.
    virtual void Complete() = 0;
    // Ends the stage with this error: what it holds is dropped, work under way is let finish.
    virtual void Fault(std::exception_ptr exception) = 0;
    // Ends normally, with the error the stage faulted with (its own type), or with
    // OperationCanceledException when the stage was cancelled.
    virtual QFuture<void> Completion() const = 0;
    // Calls back once the stage has completed, with the error Completion ends with (empty when it
    // ended normally): at once on the calling thread when it already has, else on the thread
    // that completes it. The callback must not throw.
    virtual void OnCompletion(std::function<void(const std::exception_ptr&)> callback) = 0;
};

} // namespace Updater::Core::Dataflow
