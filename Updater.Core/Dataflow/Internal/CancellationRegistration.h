#pragma once

#include <functional>
#include <optional>
#include <stop_token>

namespace Updater::Core::Dataflow::Internal {

// Runs a stage's cancellation when the token is stopped: inside request_stop on the thread that
// stops it (or at once when it already is stopped), so every stage that carries the token has
// stopped taking messages when request_stop returns. The callback holds only weak references, so
// it never keeps a stage alive; it takes the stage's locks only briefly and never waits.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;

    void Register(const std::stop_token& token, std::function<void()> onCancel)
    {
        if (token.stop_possible())
            callback_.emplace(token, std::move(onCancel));
    }

private:
    std::optional<std::stop_callback<std::function<void()>>> callback_;
};

} // namespace Updater::Core::Dataflow::Internal
