#include "Launcher.Zelm/Util/ElevatedProcess.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace Launcher::Zelm::Util {

using Updater::Core::Common::IOException;
using Updater::Core::Common::Tasks;

namespace {

// The shell looks for a relative file in the working folder (the current one when none is given)
// first, then on the search path.
QString ResolveProgram(const QString& fileName, const QString& workingDirectory)
{
    if (fileName.isEmpty() || QDir::isAbsolutePath(fileName))
        return fileName;
    const QString inFolder =
        QDir(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory).absoluteFilePath(fileName);
    return QFileInfo(inFolder).isFile() ? inFolder : fileName;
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

} // namespace

void ElevatedProcess::Start(const QString& fileName, const QString& arguments, const QString& workingDirectory)
{
    // Detached: the program outlives the launcher, which may end right after starting it.
    QProcess process;
    process.setProgram(ResolveProgram(fileName, workingDirectory));
    process.setArguments(arguments.isEmpty() ? QStringList() : QStringList{arguments});
    process.setWorkingDirectory(workingDirectory);
    if (!process.startDetached())
        throw IOException("Не удалось запустить процесс '" + fileName.toStdString() + "': " + process.errorString().toStdString());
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
