#include "Launcher.Zelm/Util/LogRedaction.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Json/JsonException.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace Launcher::Zelm::Util {

using Updater::Core::Common::FlurlHttpException;

namespace {

bool IsSecret(std::string_view value, std::span<const std::string> secrets)
{
    return std::any_of(secrets.begin(), secrets.end(),
                       [value](const std::string& secret) { return !secret.empty() && value == secret; });
}

bool IsSecretMemberName(std::string_view name)
{
    auto equalsIgnoringCase = [name](std::string_view word) {
        return std::equal(name.begin(), name.end(), word.begin(), word.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    return equalsIgnoringCase("token") || equalsIgnoringCase("password");
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDelimiter(char c)
{
    return IsSpace(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
}

// The end of the string literal that opens at text[start] (past its closing quote, or the end of
// the text when it is cut off).
std::size_t StringEnd(std::string_view text, std::size_t start)
{
    for (std::size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return text.size();
}

// A string literal's text with its escapes resolved; the raw content when it does not parse.
std::string Decoded(std::string_view literal)
{
    const nlohmann::json value = nlohmann::json::parse(literal, nullptr, /*allow_exceptions*/ false);
    if (value.is_string())
        return value.get<std::string>();
    literal.remove_prefix(1);
    if (literal.ends_with('"'))
        literal.remove_suffix(1);
    return std::string(literal);
}

// Masks the values in text that came from the other side: those of members named token or
// password, and any JSON string, number or literal that equals a secret. Member names and the
// text around the values stay as they are, so a secret that also occurs inside other text (a
// password "4" in a status "401") is not given away by a mask there.
std::string MaskValues(std::string_view text, std::span<const std::string> secrets)
{
    const std::string mask = "\"" + std::string(LogRedaction::Mask) + "\"";
    std::string out;
    out.reserve(text.size());
    std::string memberName;
    char before = '\0'; // the last structural character outside strings and values
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t end = StringEnd(text, i);
            const std::string_view literal = text.substr(i, end - i);
            std::size_t next = end;
            while (next < text.size() && IsSpace(text[next]))
                ++next;
            const bool isName = next < text.size() && text[next] == ':' && before != ':';
            const std::string decoded = Decoded(literal);
            if (isName) {
                memberName = decoded;
                out += literal;
            } else {
                const bool secretMember = before == ':' && IsSecretMemberName(memberName);
                out += (secretMember || IsSecret(decoded, secrets)) ? mask : std::string(literal);
                before = '\0';
            }
            i = end;
            continue;
        }
        if (!IsDelimiter(c) && (before == ':' || before == '[' || before == ',')) {
            std::size_t end = i;
            while (end < text.size() && !IsDelimiter(text[end]))
                ++end;
            const std::string_view token = text.substr(i, end - i);
            const bool secretMember = before == ':' && IsSecretMemberName(memberName) && token != "null";
            out += (secretMember || IsSecret(token, secrets)) ? mask : std::string(token);
            before = '\0';
            i = end;
            continue;
        }
        if (!IsSpace(c))
            before = IsDelimiter(c) ? c : '\0';
        out += c;
        ++i;
    }
    return out;
}

} // namespace

std::string LogRedaction::RedactText(std::string_view text, std::span<const std::string> secrets)
{
    if (IsSecret(text, secrets))
        return std::string(Mask);
    return MaskValues(text, secrets);
}

std::optional<std::string> LogRedaction::Redact(const std::optional<std::string>& text,
                                                std::span<const std::string> secrets)
{
    if (!text)
        return std::nullopt;
    return RedactText(*text, secrets);
}

std::exception_ptr LogRedaction::Redact(const std::exception_ptr& error, std::span<const std::string> secrets)
{
    using Updater::Core::Json::JsonException;
    if (!error)
        return error;
    try {
        std::rethrow_exception(error);
    } catch (const FlurlHttpException& e) {
        std::string message = JsonException::WithoutQuotedInput(e.Message());
        std::string body = RedactText(e.ResponseBody(), secrets);
        if (message == e.Message() && body == e.ResponseBody())
            return error;
        return std::make_exception_ptr(FlurlHttpException(message, e.Url(), e.StatusCode(), std::move(body)));
    } catch (const std::exception& e) {
        const std::string what = e.what();
        std::string redacted = JsonException::WithoutQuotedInput(what);
        if (redacted == what)
            return error;
        return std::make_exception_ptr(Updater::Core::Common::Exception(redacted));
    } catch (...) {
        return error;
    }
}

} // namespace Launcher::Zelm::Util
