#pragma once

#include <string>
#include <string_view>

namespace Updater::Core::Logging {

// Text from outside (hole values, error messages) as a log line may carry it: control characters
// become escapes, so no such text can end a line or start one that looks like a record. Line feed,
// carriage return and tab become "\n", "\r" and "\t"; the other C0 controls, DEL and the C1
// controls (U+0080 to U+009F in UTF-8) become "\u" and four lower-case hex digits ("\u001b").
// Everything else, a backslash and other UTF-8 text included, stays as it is.
class LogText {
public:
    static std::string Escape(std::string_view text);
};

} // namespace Updater::Core::Logging
