#pragma once

// Command lines by the Windows rules (those of CommandLineToArgvW and the C runtime), for the
// programs the launcher starts through the shell, which takes one argument string.

#include <QString>
#include <QStringList>

namespace Launcher::Zelm::Util {

class CommandLine {
public:
    // The argument as it must be written so that it is read back unchanged: as it is when it has
    // no space, tab, newline or quote and is not empty; otherwise in quotes, with quotes escaped
    // and the backslashes before a quote (or the closing one) doubled.
    static QString QuoteArgument(const QString& argument);

    // The arguments quoted and joined with single spaces.
    static QString Join(const QStringList& arguments);
};

} // namespace Launcher::Zelm::Util
