#pragma once

// Cancellation is std::stop_source / std::stop_token. A cancelled operation throws
// OperationCanceledException.

#include "Updater.Core/Common/Exceptions.h"

#include <exception>
#include <stop_token>

namespace Updater::Core::Common {

inline void ThrowIfCancellationRequested(const std::stop_token& token)
{
    if (token.stop_requested())
        throw OperationCanceledException();
}

// Whether the error is a cancellation.
inline bool IsCancellation(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const OperationCanceledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Updater::Core::Common
