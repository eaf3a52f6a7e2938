/*
 * Turns wildcard patterns into anchored regular expressions and applies Qt's Unicode white-space
 * rule to UTF-8 text. The functions are independent and keep no state.
 */
#include "Updater.Core/Extensions/StringsExtensions.h"

#include "Updater.Core/Common/Exceptions.h"

#include <QString>

namespace Updater::Core::Extensions {

QRegularExpression StringsExtensions::ToRegex(std::string_view pattern)
{
    QString text = QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
    // The order matters: dots are bracketed before "*" and "?" introduce dots of their own. For
    // example "*.dl?" becomes "*[.]dl?", then ".*[.]dl?", then ".*[.]dl." and finally
    // "^.*[.]dl.$".
    text.replace(QStringLiteral("."), QStringLiteral("[.]"));
    text.replace(QStringLiteral("*"), QStringLiteral(".*"));
    text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    text.replace(QStringLiteral("?"), QStringLiteral("."));
    text = QLatin1Char('^') + text + QLatin1Char('$');

    QRegularExpression regex(text, QRegularExpression::CaseInsensitiveOption);
    if (!regex.isValid()) {
        // The message shows the converted expression, because the error offset counts within that
        // text and not within the caller's pattern.
        throw Common::ArgumentException("Invalid pattern '" + text.toStdString() + "' at offset " +
                                            std::to_string(regex.patternErrorOffset()) + ". " +
                                            regex.errorString().toStdString(),
                                        "pattern");
    }
    return regex;
}

std::string StringsExtensions::Trim(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

bool StringsExtensions::IsWhiteSpace(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().isEmpty();
}

} // namespace Updater::Core::Extensions
