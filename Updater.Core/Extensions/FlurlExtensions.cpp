/*
 * Helpers around HTTP requests: attaching and requiring a JSON serializer, reporting an unreadable
 * response, reading the content length and joining a path segment to a URL. The functions share no
 * state. GetContentLength relies on the local ParseInt64, and AppendPathSegment on local character
 * tests that compare ASCII ranges directly and so do not depend on the locale.
 */
#include "Updater.Core/Extensions/FlurlExtensions.h"

#include <limits>

namespace Updater::Core::Extensions {

using Common::ArgumentNullException;
using Common::FlurlHttpException;

Http::FlurlRequest& FlurlExtensions::WithSerializerContext(Http::FlurlRequest& request,
                                                           std::shared_ptr<const Json::JsonSerializerContext> context)
{
    if (!context)
        throw ArgumentNullException("context");
    request.WithSerializer(std::make_shared<const SystemTextJsonSerializer>(std::move(context)));
    return request;
}

const SystemTextJsonSerializer& FlurlExtensions::RequireSerializer(const Http::FlurlRequest& request)
{
    const auto& serializer = request.Serializer();
    if (!serializer)
        throw Common::InvalidOperationException("The request has no JSON serializer: " + request.Url());
    return *serializer;
}

// Always throws; the exception carries the URL, status code and body, so a handler can inspect
// what was received.
void FlurlExtensions::ThrowUnreadable(const Http::FlurlRequest& request, std::string_view verb,
                                      const Http::FlurlResponse& response, std::string_view reason)
{
    throw FlurlHttpException("Response could not be deserialized to JSON: " + std::string(verb) + " " +
                                 request.Url() + ". " + std::string(reason),
                             request.Url(), response.StatusCode(), response.Body());
}

namespace {

bool IsWhite(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Accepts surrounding white space, one optional sign and decimal digits: ' +42 ' gives 42, while
// '', '-' and '4 2' throw FormatException.
std::int64_t ParseInt64(std::string_view text)
{
    const std::string original(text);
    while (!text.empty() && IsWhite(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhite(text.back()))
        text.remove_suffix(1);

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        throw Common::FormatException("The input string '" + original + "' was not in a correct format.");

    // Accumulate as a negative number so that the minimum value fits.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            throw Common::FormatException("The input string '" + original + "' was not in a correct format.");
        const int digit = c - '0';
        // Tested before multiplying, as signed overflow is undefined. With value
        // -922337203685477580, digit 8 gives exactly that limit and leads to the minimum, but
        // digit 9 gives -922337203685477579 and counts as overflow. The loop still goes on, so a
        // later non-digit is reported as a format error.
        if (value < (min + digit) / 10)
            overflow = true;
        else
            value = value * 10 - digit;
    }
    // The minimum has no positive counterpart, so 9223372036854775808 is rejected without a minus
    // sign.
    if (overflow || (!negative && value == min))
        throw Common::OverflowException("Value was either too large or too small for an Int64.");
    return negative ? value : -value;
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters a path may hold as they are: unreserved, sub-delimiters, ":", "@" and "/".
bool IsPathChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case ':': case '@': case '/':
        return true;
    default:
        return false;
    }
}

} // namespace

// A missing header gives 0, the same as a stated length of 0; a malformed value throws from
// ParseInt64.
std::int64_t FlurlExtensions::GetContentLength(const Http::FlurlResponse* response)
{
    if (!response)
        throw ArgumentNullException("response");
    const std::optional<std::string> value = response->GetHeader("Content-Length");
    if (!value)
        return 0;
    return ParseInt64(*value);
}

std::string FlurlExtensions::AppendPathSegment(std::string_view url, std::string_view segment)
{
    // The segment goes into the path: a query or fragment of the URL stays behind it.
    std::string_view tail;
    if (const auto end = url.find_first_of("?#"); end != std::string_view::npos) {
        tail = url.substr(end);
        url = url.substr(0, end);
    }
    // Slashes at the join are stripped from both sides and one is put back: 'a//?x=1' with '/b c'
    // gives 'a/b%20c?x=1'. An empty segment still leaves the trailing slash.
    while (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    while (!segment.empty() && segment.front() == '/')
        segment.remove_prefix(1);

    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(url.size() + 1 + segment.size());
    result.append(url);
    result.push_back('/');
    for (std::size_t i = 0; i < segment.size(); ++i) {
        const char c = segment[i];
        if (IsPathChar(c)) {
            result.push_back(c);
        } else if (c == '%' && i + 2 < segment.size() && IsHex(segment[i + 1]) && IsHex(segment[i + 2])) {
            // An escape already present is not encoded twice: '%20' stays, whereas the '%' of '%2'
            // or '%zz' becomes '%25'. The next turns of the loop copy the two hex digits.
            result.push_back(c);
        } else {
            // char may be signed; without the cast a byte such as 0xC3 could shift to a negative
            // index into digits.
            const auto byte = static_cast<unsigned char>(c);
            result.push_back('%');
            result.push_back(digits[byte >> 4]);
            result.push_back(digits[byte & 0x0F]);
        }
    }
    result.append(tail);
    return result;
}

} // namespace Updater::Core::Extensions
