#include "Launcher.Zelm/Util/ElevatedProcess.h"

#include "Launcher.Zelm/Util/CommandLine.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Platform/ShellStart.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#include <QDir>
#include <QProcess>

namespace Launcher::Zelm::Util {

using Updater::Core::Common::IOException;
using Updater::Core::Common::Tasks;
using Updater::Core::Platform::ShellStart;
using Updater::Core::Platform::ShellStartInfo;
using Updater::Core::Platform::Utf8;

namespace {

std::optional<int> RunAs(const QString& fileName, const QString& arguments, const QString& workingDirectory, bool wait)
{
    ShellStartInfo info;
    // In the system's own separators (Qt's paths have "/"), as the shell and the started program see them.
    info.WorkingDirectory = Utf8::ToPath(workingDirectory.toStdString()).make_preferred();
    // Made absolute first: the program's current folder becomes the working folder, so a relative
    // file joined to a relative folder would be looked for in that folder twice over.
    if (!info.WorkingDirectory.empty() && info.WorkingDirectory.is_relative())
        info.WorkingDirectory = std::filesystem::absolute(info.WorkingDirectory);
    // The shell looks for a relative file in the working folder; name it there in full.
    info.File = Utf8::ToPath(fileName.toStdString()).make_preferred();
    if (!info.File.empty() && info.File.is_relative() && !info.WorkingDirectory.empty())
        info.File = info.WorkingDirectory / info.File;
    info.Arguments = arguments.toStdString();
    info.Verb = "runas";
    info.WaitForExit = wait;
    try {
        return ShellStart::Start(info);
    } catch (const Updater::Core::Platform::Win32Exception& e) {
        throw IOException("Не удалось запустить процесс '" + fileName.toStdString() + "': " + e.Message());
    }
}

} // namespace

void ElevatedProcess::Start(const QString& fileName, const QString& arguments, const QString& workingDirectory)
{
    RunAs(fileName, arguments, workingDirectory, false);
}

void ElevatedProcess::Start(const QString& fileName, const QStringList& arguments, const QString& workingDirectory)
{
#ifdef _WIN32
    Start(fileName, CommandLine::Join(arguments), workingDirectory);
#else
    // The stand-in shell passes one argument; a list is started directly, detached, a relative file
    // taken in the working folder as the shell would.
    QProcess process;
    process.setProgram(QDir::isAbsolutePath(fileName) || fileName.isEmpty()
                           ? fileName
                           : QDir(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory).absoluteFilePath(fileName));
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    if (!process.startDetached())
        throw IOException("Не удалось запустить процесс '" + fileName.toStdString() + "': " + process.errorString().toStdString());
#endif
}

QFuture<int> ElevatedProcess::StartAndWait(const QString& fileName, const QString& arguments, const QString& workingDirectory)
{
    return Tasks::Run([fileName, arguments, workingDirectory] {
        // No exit code: the shell handed the file to a process it cannot wait for; count it a success.
        return RunAs(fileName, arguments, workingDirectory, true).value_or(0);
    });
}

} // namespace Launcher::Zelm::Util
