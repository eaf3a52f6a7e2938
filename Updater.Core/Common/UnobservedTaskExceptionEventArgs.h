#pragma once

#include <atomic>
#include <exception>
#include <utility>

namespace Updater::Core::Common {

// A failed task whose failure nobody waited for. A handler that deals with it calls SetObserved.
class UnobservedTaskExceptionEventArgs {
public:
    explicit UnobservedTaskExceptionEventArgs(std::exception_ptr exception) : exception_(std::move(exception)) {}

    const std::exception_ptr& Exception() const noexcept { return exception_; }
    void SetObserved() const noexcept { observed_.store(true); }
    bool Observed() const noexcept { return observed_.load(); }

private:
    std::exception_ptr exception_;
    mutable std::atomic<bool> observed_ = false;
};

} // namespace Updater::Core::Common
