#pragma once

// How a task ended, for assertions: the error a future ended with, and whether it is of a kind.

#include "Support/Deadline.h"

#include "Updater.Core/Common/Tasks.h"

#include <QFuture>

#include <exception>
#include <source_location>
#include <string>

namespace TestSupport {

// Waits for a future and gives the error it ended with (empty when it succeeded). A future still
// running after WaitLimit fails the test (WaitTimedOut ends the body).
inline std::exception_ptr ErrorOf(QFuture<void> future, const std::string& what = "a task",
                                  const std::source_location& where = std::source_location::current())
{
    try {
        Await(std::move(future), what, where);
        return {};
    } catch (const WaitTimedOut&) {
        throw;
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
