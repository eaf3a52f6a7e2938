#pragma once

// Case of ASCII letters only, as protocol names, URL schemes, header names and Windows device
// names compare: every other byte (UTF-8 sequences included) stays as it is, whatever the locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace Updater::Core::Common {

class AsciiCase {
public:
    AsciiCase() = delete;

    static constexpr char Lower(char c) noexcept
    {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }

    static std::string ToLower(std::string_view text)
    {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
        return lower;
    }

    static constexpr bool Equals(std::string_view a, std::string_view b) noexcept
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
    }

    static constexpr bool StartsWith(std::string_view text, std::string_view prefix) noexcept
    {
        return text.size() >= prefix.size() && Equals(text.substr(0, prefix.size()), prefix);
    }
};

} // namespace Updater::Core::Common
