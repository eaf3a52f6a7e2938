#pragma once

// Wildcard patterns of the update configuration as regular expressions, and the one white-space
// rule for the texts of the configuration (server entries, URLs).

#include <QRegularExpression>

#include <string>
#include <string_view>

namespace Updater::Core::Extensions {

class StringsExtensions {
public:
    // "." -> "[.]", "*" -> ".*", "\" -> "\\", "?" -> ".", in this order, then anchored with "^" and
    // "$" and matched ignoring case. Other regex metacharacters keep their meaning ("a+b" repeats
    // "a"). Throws ArgumentException (parameter "pattern") with the regex error when the result
    // is not a valid expression.
    static QRegularExpression ToRegex(std::string_view pattern);

    // UTF-8 text without its leading and trailing white space, Unicode white space included
    // (no-break and ideographic spaces, line and paragraph separators, as QChar::isSpace).
    static std::string Trim(std::string_view text);
    // Whether the text is empty or only such white space.
    static bool IsWhiteSpace(std::string_view text);
};

} // namespace Updater::Core::Extensions
