#pragma once

// Keeps passwords and tokens out of log lines built from what the web API sent back or from error
// texts. Only values are masked, never parts of other text (a password "4" must not turn a status
// "401" into "***01", which would give the password away):
// - in a text from the reply (a body, an error value): the whole text when it equals a secret of
//   the request, the values of JSON members named "token" or "password" (any case), and every
//   JSON string, number or literal that equals a secret;
// - in an error's own text: only the input that JSON parse errors quote ("; last read: ...") is
//   dropped; an HTTP failure's reply body is masked as above.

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
