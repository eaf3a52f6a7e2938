#pragma once

// The handler of errors that escape reactive commands and streams: it logs them and makes them
// fatal. Program installs one as the reactive layer's DefaultExceptionHandler.

#include <exception>

namespace Launcher::Zelm {

class ObservableExceptionHandler {
public:
    // Logs the error on the reporting thread, then hands it to the UI thread, whose event loop
    // ends with it; Program rethrows it from there.
    void OnNext(const std::exception_ptr& error) const;
    void OnError(const std::exception_ptr& error) const;
    void OnCompleted() const {}

    // Makes a new handler the reactive layer's default exception handler.
    static void Install();
};

} // namespace Launcher::Zelm
