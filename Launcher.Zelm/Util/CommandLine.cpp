/*
 * Builds one argument string from a list. Backslashes are counted and held back until the next
 * character shows whether they must be doubled.
 */
#include "Launcher.Zelm/Util/CommandLine.h"

namespace Launcher::Zelm::Util {

QString CommandLine::QuoteArgument(const QString& argument)
{
    // An empty argument needs quotes too, or it would vanish from the line.
    if (!argument.isEmpty() && !argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('\t')) &&
        !argument.contains(QLatin1Char('\n')) && !argument.contains(QLatin1Char('\v')) &&
        !argument.contains(QLatin1Char('"')))
        return argument;

    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two stand for the backslash, the third
        // escapes the quote.
        if (c == QLatin1Char('"'))
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            quoted += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

QString CommandLine::Join(const QStringList& arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString& argument : arguments)
        quoted.append(QuoteArgument(argument));
    return quoted.join(QLatin1Char(' '));
}

} // namespace Launcher::Zelm::Util
