#include "Launcher.Zelm/Util/LogRedaction.h"

#include "Updater.Core/Common/Exceptions.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace Launcher::Zelm::Util {

using Updater::Core::Common::FlurlHttpException;

namespace {

void ReplaceAll(std::string& text, std::string_view what)
{
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + LogRedaction::Mask.size()))
        text.replace(at, what.size(), LogRedaction::Mask);
}

std::string MaskSecretMembers(const std::string& text)
{
    // "token": "value" (also cut off before its closing quote), "token": 123, with any spacing.
    static const QRegularExpression member(
        QStringLiteral(R"re(("(?:token|password)"\s*:\s*)("(?:[^"\\]|\\.)*"?|[^\s,\]}"]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    const QString source = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    qsizetype last = 0;
    bool changed = false;
    for (auto it = member.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2) == QLatin1String("null"))
            continue;
        out += QStringView(source).mid(last, m.capturedStart(2) - last);
        out += QLatin1Char('"') + QLatin1String(LogRedaction::Mask.data(), LogRedaction::Mask.size()) +
               QLatin1Char('"');
        last = m.capturedEnd(2);
        changed = true;
    }
    if (!changed)
        return text;
    out += QStringView(source).mid(last);
    return out.toStdString();
}

std::string DropParserQuote(std::string text)
{
    if (const std::size_t at = text.find("; last read:"); at != std::string::npos) {
        const std::size_t end = text.find('\n', at);
        text.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return text;
}

} // namespace

std::string LogRedaction::RedactText(std::string_view text, std::span<const std::string> secrets)
{
    std::string out(text);
    for (const std::string& secret : secrets) {
        ReplaceAll(out, secret);
        // The same secret as it appears inside a JSON string.
        const std::string escaped = nlohmann::json(secret).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (escaped.size() > 2 && escaped.compare(1, escaped.size() - 2, secret) != 0)
            ReplaceAll(out, std::string_view(escaped).substr(1, escaped.size() - 2));
    }
    return DropParserQuote(MaskSecretMembers(out));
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
    if (!error)
        return error;
    try {
        std::rethrow_exception(error);
    } catch (const FlurlHttpException& e) {
        std::string message = RedactText(e.Message(), secrets);
        std::string body = RedactText(e.ResponseBody(), secrets);
        if (message == e.Message() && body == e.ResponseBody())
            return error;
        return std::make_exception_ptr(FlurlHttpException(message, e.Url(), e.StatusCode(), std::move(body)));
    } catch (const std::exception& e) {
        const std::string what = e.what();
        std::string redacted = RedactText(what, secrets);
        if (redacted == what)
            return error;
        return std::make_exception_ptr(Updater::Core::Common::Exception(redacted));
    } catch (...) {
        return error;
    }
}

} // namespace Launcher::Zelm::Util
