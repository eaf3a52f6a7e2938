#pragma once

// How a task ended, for assertions: the error a future ended with, and whether it is of a kind.

#include "Updater.Core/Common/Tasks.h"

#include <QFuture>

#include <exception>

namespace TestSupport {

// Waits for a future and gives the error it ended with (empty when it succeeded).
inline std::exception_ptr ErrorOf(QFuture<void> future)
{
    try {
        Updater::Core::Common::Tasks::Await(future);
        return {};
    } catch (...) {
        return std::current_exception();
    }
}

// Whether error holds an exception of type E (or derived from it).
template <class E>
bool Holds(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace TestSupport
