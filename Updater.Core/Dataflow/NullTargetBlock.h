#pragma once

#include "Updater.Core/Dataflow/ITargetBlock.h"

#include <QPromise>

#include <utility>

namespace Updater::Core::Dataflow {

// Takes every message and drops it. Completing or faulting it changes nothing; it never completes.
template <class T>
class NullTargetBlock final : public ITargetBlock<T> {
public:
    NullTargetBlock() { promise_.start(); }

    DataflowMessageStatus OfferMessage(T& message) override
    {
        [[maybe_unused]] T dropped = std::move(message);
        return DataflowMessageStatus::Accepted;
    }

    void Complete() override {}
    void Fault(std::exception_ptr) override {}
    QFuture<void> Completion() const override { return future_; }
    void OnCompletion(std::function<void(const std::exception_ptr&)>) override {}

private:
    QPromise<void> promise_;
    QFuture<void> future_ = promise_.future();
};

} // namespace Updater::Core::Dataflow
