#pragma once

#include "Updater.Core/Dataflow/Internal/CompletionStatus.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace Updater::Core::Dataflow::Internal {

// The one-shot completion of a stage: its Completion future and the callbacks waiting for it.
class CompletionSource {
public:
    using Callback = std::function<void(const std::exception_ptr&)>;

    CompletionSource();
    // A stage that goes away before it has completed ends as cancelled, so nobody who waits for
    // it takes that for success.
    ~CompletionSource();
    CompletionSource(const CompletionSource&) = delete;
    CompletionSource& operator=(const CompletionSource&) = delete;

    QFuture<void> Future() const { return future_; }

    // The first call decides; later calls do nothing. A cancelled completion carries an
    // OperationCanceledException; a fault carries its error.
    void Set(CompletionStatus status, const std::exception_ptr& error);
    void OnCompletion(Callback callback);

private:
    std::mutex mutex_;
    bool done_ = false;
    std::exception_ptr error_;
    std::vector<Callback> callbacks_;
    QPromise<void> promise_;
    QFuture<void> future_;
};

} // namespace Updater::Core::Dataflow::Internal
