#pragma once

#include "Updater.Core/Dataflow/Internal/Scheduler.h"

#include <functional>
#include <optional>
#include <stop_token>

namespace Updater::Core::Dataflow::Internal {

// Runs a stage's cancellation as a pool job when the token is stopped (also when it already is).
// The callback holds only weak references, so it never keeps a stage alive nor runs inside the
// thread that requests the stop.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;

    void Register(const std::stop_token& token, std::function<void()> onCancel)
    {
        if (!token.stop_possible())
            return;
        callback_.emplace(token, [onCancel = std::move(onCancel)] { Scheduler::Post(onCancel); });
    }

private:
    std::optional<std::stop_callback<std::function<void()>>> callback_;
};

} // namespace Updater::Core::Dataflow::Internal
