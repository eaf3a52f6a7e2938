/*
 * Renders a message template in one pass from left to right, copying literal text and putting
 * escaped values in place of the holes. Inserted values are not scanned again, so braces inside a
 * value stay text. When asked, it also collects each filled hole's name and value.
 */
#include "Updater.Core/Logging/MessageTemplate.h"

#include "Updater.Core/Logging/LogText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Updater::Core::Logging {

namespace {

// Hole name without the destructuring marker, format and alignment: "{@User,10:x}" -> "User".
std::string_view HoleName(std::string_view hole)
{
    if (!hole.empty() && (hole.front() == '@' || hole.front() == '$'))
        hole.remove_prefix(1);
    const auto end = hole.find_first_of(",:");
    return end == std::string_view::npos ? hole : hole.substr(0, end);
}

// Bytes from 0x80 up are accepted so that names may hold UTF-8 letters. The empty test is needed
// because all_of is true for an empty range.
bool IsValidName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c >= 0x80;
    });
}

} // namespace

std::string MessageTemplate::Render(std::string_view text, std::span<const LogValue> values,
                                    std::vector<std::pair<std::string, std::string>>* properties)
{
    std::string out;
    out.reserve(text.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
            out += '}';
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        const auto close = text.find('}', i + 1);
        const auto name = close == std::string_view::npos ? std::string_view{}
                                                            : HoleName(text.substr(i + 1, close - i - 1));
        // A brace that opens no valid hole, or is never closed, is printed as text and the scan
        // goes on right after it.
        if (!IsValidName(name)) {
            out += c;
            continue;
        }
        // Only named holes advance `next`. With the values x and y, "{A} {0} {B}" gives "x x y":
        // {0} reads index 0 without using up a value.
        std::size_t index = next;
        const bool positional = std::all_of(name.begin(), name.end(), [](unsigned char d) { return std::isdigit(d); });
        if (positional)
            std::from_chars(name.data(), name.data() + name.size(), index);
        else
            ++next;
        if (index < values.size()) {
            const std::string value = LogText::Escape(values[index].Text());
            out += value;
            if (properties)
                properties->emplace_back(std::string(name), value);
        } else {
            out.append(text.substr(i, close - i + 1));
        }
        // Continues after the closing brace, whether the hole was filled or copied as written.
        i = close;
    }
    return out;
}

} // namespace Updater::Core::Logging
