/*
 * Replaces control characters in text with visible escapes. Escape first looks for a byte that
 * might need work and returns a plain copy if there is none; otherwise it rebuilds the text byte
 * by byte.
 */
#include "Updater.Core/Logging/LogText.h"

#include <algorithm>

namespace Updater::Core::Logging {

namespace {

bool IsC0OrDelete(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// A C1 control's UTF-8 form (C2 80 to C2 9F) starts at i.
bool IsC1Control(std::string_view text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

void AppendCode(std::string& out, unsigned char code)
{
    constexpr char digits[] = "0123456789abcdef";
    out += "\\u00";
    out += digits[code >> 4];
    out += digits[code & 0x0F];
}

} // namespace

std::string LogText::Escape(std::string_view text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        // 0xC2 also leads harmless characters; C2 A9 takes the slow path but comes out unchanged.
        return IsC0OrDelete(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) == 0xC2;
    });
    if (plain)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (IsC0OrDelete(c))
            AppendCode(out, c);
        else if (IsC1Control(text, i))
            AppendCode(out, static_cast<unsigned char>(text[++i]));
        else
            out += text[i];
    }
    return out;
}

} // namespace Updater::Core::Logging
