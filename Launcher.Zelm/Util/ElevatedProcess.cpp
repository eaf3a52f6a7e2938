#include "Launcher.Zelm/Util/ElevatedProcess.h"

#include "Launcher.Zelm/Util/CommandLine.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QDir>
#include <QProcess>

#include <memory>

namespace Launcher::Zelm::Util {

using Updater::Core::Common::IOException;
using Updater::Core::Common::Tasks;

namespace {

// The shell looks for a relative file in the working folder (the current one when none is given),
// not on the search path.
QString ResolveProgram(const QString& fileName, const QString& workingDirectory)
{
    if (fileName.isEmpty() || QDir::isAbsolutePath(fileName))
        return fileName;
    return QDir(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory).absoluteFilePath(fileName);
}

std::unique_ptr<QProcess> Launch(const QString& fileName, const QString& arguments, const QString& workingDirectory)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(ResolveProgram(fileName, workingDirectory));
    process->setArguments(arguments.isEmpty() ? QStringList() : QStringList{arguments});
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted(-1))
        throw IOException("Не удалось запустить процесс '" + fileName.toStdString() + "': " + process->errorString().toStdString());
    return process;
}

// Detached: the program outlives the launcher, which may end right after starting it.
void StartDetached(const QString& fileName, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    process.setProgram(ResolveProgram(fileName, workingDirectory));
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    if (!process.startDetached())
        throw IOException("Не удалось запустить процесс '" + fileName.toStdString() + "': " + process.errorString().toStdString());
}

} // namespace

void ElevatedProcess::Start(const QString& fileName, const QString& arguments, const QString& workingDirectory)
{
    StartDetached(fileName, arguments.isEmpty() ? QStringList() : QStringList{arguments}, workingDirectory);
}

void ElevatedProcess::Start(const QString& fileName, const QStringList& arguments, const QString& workingDirectory)
{
#ifdef _WIN32
    Start(fileName, CommandLine::Join(arguments), workingDirectory);
#else
    StartDetached(fileName, arguments, workingDirectory);
#endif
}

QFuture<int> ElevatedProcess::StartAndWait(const QString& fileName, const QString& arguments, const QString& workingDirectory)
{
    return Tasks::Run([fileName, arguments, workingDirectory] {
        const auto process = Launch(fileName, arguments, workingDirectory);
        process->waitForFinished(-1);
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    });
}

} // namespace Launcher::Zelm::Util
