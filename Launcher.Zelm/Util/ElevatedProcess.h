#pragma once

// Starts a program through the shell with elevation ("runas" on Windows). The argument string is
// passed unchanged as the program's whole command line (on Linux: as its one argument, no shell).

#include <QFuture>
#include <QString>
#include <QStringList>

namespace Launcher::Zelm::Util {

class ElevatedProcess {
public:
    // Throws Updater::Core::Common::IOException when the program cannot be started (missing file,
    // elevation declined).
    static void Start(const QString& fileName, const QString& arguments, const QString& workingDirectory);

    // Separate arguments: on Windows joined into one command line by the Windows quoting rules
    // (CommandLine::Join); on Linux handed over as the program's arguments, one each.
    static void Start(const QString& fileName, const QStringList& arguments, const QString& workingDirectory);

    // Starts the program and waits for it on the thread pool: the task ends with its exit code, or
    // fails with the IOException of Start.
    static QFuture<int> StartAndWait(const QString& fileName, const QString& arguments, const QString& workingDirectory);
};

} // namespace Launcher::Zelm::Util
