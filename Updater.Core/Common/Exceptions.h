#pragma once

// The error kinds of the updater core and the launcher. Each carries the text it was raised with;
// argument errors also carry the parameter name. what() renders the full text the way the log
// shows it, e.g. "Value cannot be null. (Parameter 'key')".

#include <optional>
#include <stdexcept>
#include <string>

namespace Updater::Core::Common {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
    Exception(const std::string& message, const std::string& rendered)
        : std::runtime_error(rendered), message_(message) {}

    // The text given at construction, without the parameter suffix.
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

class ArgumentException : public Exception {
public:
    explicit ArgumentException(const std::string& message) : Exception(message) {}
    ArgumentException(const std::string& message, const std::string& paramName)
        : Exception(message, Render(message, paramName)), paramName_(paramName) {}

    const std::string& ParamName() const noexcept { return paramName_; }

private:
    static std::string Render(const std::string& message, const std::string& paramName)
    {
        return paramName.empty() ? message : message + " (Parameter '" + paramName + "')";
    }

    std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(const std::string& paramName)
        : ArgumentException("Value cannot be null.", paramName) {}
    ArgumentNullException(const std::string& paramName, const std::string& message)
        : ArgumentException(message, paramName) {}
};

class ArgumentOutOfRangeException : public ArgumentException {
public:
    explicit ArgumentOutOfRangeException(const std::string& paramName)
        : ArgumentException("Specified argument was out of the range of valid values.", paramName) {}
    ArgumentOutOfRangeException(const std::string& paramName, const std::string& message)
        : ArgumentException(message, paramName) {}
};

class InvalidOperationException : public Exception {
public:
    explicit InvalidOperationException(const std::string& message) : Exception(message) {}
};

class IOException : public Exception {
public:
    explicit IOException(const std::string& message) : Exception(message) {}
};

class FileNotFoundException : public IOException {
public:
    explicit FileNotFoundException(const std::string& message) : IOException(message) {}
    FileNotFoundException(const std::string& message, const std::string& fileName)
        : IOException(message), fileName_(fileName) {}

    const std::string& FileName() const noexcept { return fileName_; }

private:
    std::string fileName_;
};

class DirectoryNotFoundException : public IOException {
public:
    explicit DirectoryNotFoundException(const std::string& message) : IOException(message) {}
};

class NotSupportedException : public Exception {
public:
    explicit NotSupportedException(const std::string& message = "Specified method is not supported.")
        : Exception(message) {}
};

class PlatformNotSupportedException : public NotSupportedException {
public:
    explicit PlatformNotSupportedException(
        const std::string& message = "Operation is not supported on this platform.")
        : NotSupportedException(message) {}
};

// Text that does not have the form a conversion expects (for example a hash that is not hexadecimal).
class FormatException : public Exception {
public:
    explicit FormatException(const std::string& message) : Exception(message) {}
};

class OverflowException : public Exception {
public:
    explicit OverflowException(const std::string& message) : Exception(message) {}
};

class OperationCanceledException : public Exception {
public:
    explicit OperationCanceledException(const std::string& message = "The operation was canceled.")
        : Exception(message) {}
};

// A failed HTTP call: a final status of 400 or above, a transport failure or time-out, or a
// reply body that could not be read as the requested JSON record. StatusCode is empty when no
// reply arrived; ResponseBody holds the reply text when there was one.
class FlurlHttpException : public Exception {
public:
    FlurlHttpException(const std::string& message, std::string url, std::optional<int> statusCode = {},
                       std::string responseBody = {})
        : Exception(message), url_(std::move(url)), statusCode_(statusCode),
          responseBody_(std::move(responseBody)) {}

    const std::string& Url() const noexcept { return url_; }
    const std::optional<int>& StatusCode() const noexcept { return statusCode_; }
    const std::string& ResponseBody() const noexcept { return responseBody_; }

private:
    std::string url_;
    std::optional<int> statusCode_;
    std::string responseBody_;
};

} // namespace Updater::Core::Common
