#pragma once

// Keeps passwords and tokens out of log lines built from what the web API sent back or from error
// texts: the known secrets of the request are masked wherever they appear, the values of JSON
// members named "token" or "password" (any case) are masked, and the input quoted by JSON parse
// errors ("; last read: ...") is dropped.

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Launcher::Zelm::Util {

class LogRedaction {
public:
    LogRedaction() = delete;

    static constexpr std::string_view Mask = "***";

    static std::string RedactText(std::string_view text, std::span<const std::string> secrets);
    static std::optional<std::string> Redact(const std::optional<std::string>& text,
                                             std::span<const std::string> secrets);
    // The same error when its text needs no change; else an error of the same kind where
    // possible (the HTTP failure keeps its URL and status) with the redacted text.
    static std::exception_ptr Redact(const std::exception_ptr& error, std::span<const std::string> secrets);
};

} // namespace Launcher::Zelm::Util
