#pragma once

// Wildcard patterns of the update configuration as regular expressions.

#include <QRegularExpression>

#include <string_view>

namespace Updater::Core::Extensions {

class StringsExtensions {
public:
    // "." -> "[.]", "*" -> ".*", "\" -> "\\", "?" -> ".", in this order, then anchored with "^" and
    // "$" and matched ignoring case. Other regex metacharacters keep their meaning ("a+b" repeats
    // "a"). Throws ArgumentException (parameter "pattern") with the regex error when the result
    // is not a valid expression.
    static QRegularExpression ToRegex(std::string_view pattern);
};

} // namespace Updater::Core::Extensions
