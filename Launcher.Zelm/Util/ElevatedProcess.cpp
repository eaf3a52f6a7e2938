#include "Launcher.Zelm/Util/ElevatedProcess.h"

#include "Launcher.Zelm/Util/CommandLine.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QDir>
#include <QProcess>

#include <memory>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace Launcher::Zelm::Util {

using Updater::Core::Common::IOException;
using Updater::Core::Common::Tasks;

namespace {

std::unique_ptr<QProcess> Launch(const QString& fileName, const QString& arguments, const QString& workingDirectory)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(fileName);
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
[[maybe_unused]] void StartDetached(const QString& fileName, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    process.setProgram(fileName);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    if (!process.startDetached())
        throw IOException("Не удалось запустить процесс '" + fileName.toStdString() + "': " + process.errorString().toStdString());
}

} // namespace

void ElevatedProcess::Start(const QString& fileName, const QString& arguments, const QString& workingDirectory)
{
#ifdef _WIN32
    // The shell with the "runas" verb: the user confirms the elevation; declining fails the start.
    const std::wstring file = QDir::toNativeSeparators(fileName).toStdWString();
    const std::wstring parameters = arguments.toStdWString();
    const std::wstring directory = QDir::toNativeSeparators(workingDirectory).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        throw IOException("Не удалось запустить процесс '" + fileName.toStdString() + "': ошибка " +
                          std::to_string(GetLastError()));
#else
    StartDetached(fileName, arguments.isEmpty() ? QStringList() : QStringList{arguments}, workingDirectory);
#endif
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
