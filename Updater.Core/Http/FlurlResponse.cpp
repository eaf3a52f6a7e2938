/*
 * Keeps the parts of a finished reply and looks a header up by scanning the list in arrival order,
 * ignoring ASCII case.
 */
#include "Updater.Core/Http/FlurlResponse.h"

#include <algorithm>

namespace Updater::Core::Http {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        // Only A to Z are folded, whatever the locale; bytes outside ASCII must match exactly.
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

FlurlResponse::FlurlResponse(int statusCode, HeaderList headers, std::string body)
    : statusCode_(statusCode), headers_(std::move(headers)), body_(std::move(body))
{
}

std::optional<std::string> FlurlResponse::GetHeader(std::string_view name) const
{
    for (const auto& [key, value] : headers_)
        if (EqualsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

} // namespace Updater::Core::Http
