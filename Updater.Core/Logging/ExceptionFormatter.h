#pragma once

#include <exception>
#include <string>

namespace Updater::Core::Logging {

// The text of an error as a log line shows it: "Type: message", then each nested error (through
// std::nested_exception) on its own line after " ---> ", the lines ended as the log's
// (LineFormatter::NewLine). The messages' control characters are escaped (LogText), so each error
// keeps to its one line.
class ExceptionFormatter {
public:
    static std::string Format(const std::exception_ptr& error);
    static std::string Format(const std::exception& error);
    static std::string TypeName(const std::exception& error);
};

} // namespace Updater::Core::Logging
