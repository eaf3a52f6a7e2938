#pragma once

// Cancellation is std::stop_source / std::stop_token. A cancelled operation throws
// OperationCanceledException.

#include "Updater.Core/Common/Exceptions.h"

#include <stop_token>

namespace Updater::Core::Common {

inline void ThrowIfCancellationRequested(const std::stop_token& token)
{
    if (token.stop_requested())
        throw OperationCanceledException();
}

} // namespace Updater::Core::Common
