#include "Launcher.Zelm/Program.h"

#include "Launcher.Zelm/App.h"
#include "Launcher.Zelm/ObservableExceptionHandler.h"
#include "Launcher.Zelm/Reactive/DefaultExceptionHandler.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/TaskScheduler.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Cryptography/OpenSslExit.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/DirectoryTree.h"
#include "Updater.Core/Platform/FileCopy.h"
#include "Updater.Core/Platform/ShellStart.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace Launcher::Zelm {

using Updater::Core::Common::TaskScheduler;
using Updater::Core::Common::Tasks;
using Updater::Core::Common::UnobservedTaskExceptionEventArgs;
using Updater::Core::Logging::Log;
using Updater::Core::Logging::LoggerOptions;

namespace {

QString updateTargetDirectory; // null in a normal start
std::filesystem::path openLogFile; // the log file this process writes; empty without one

std::filesystem::path ToPath(const QString& text)
{
    return Updater::Core::Platform::Utf8::ToPath(text.toStdString());
}

QString FromPath(const std::filesystem::path& path)
{
    return QString::fromStdString(Updater::Core::Platform::Utf8::FromPath(path));
}

// The arguments after the program name, as the system passed them.
QStringList CommandLine(int argc, char** argv)
{
    QStringList arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    // Windows hands argv over in the ANSI code page, which can lose characters of a folder name,
    // so the wide command line is split instead. If splitting fails the list stays empty, which
    // leads to a normal start.
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.append(QString::fromWCharArray(wide[i]));
        // The array and its strings are one block, so a single LocalFree releases them all.
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
#endif
    return arguments;
}

// The file log, or none when "launcher.log" cannot be opened (a folder the user cannot write, or a
// folder of that name): the launcher runs without it, and says so once on the standard error.
void ConfigureLog(int argc, char** argv)
{
    const LoggerOptions options = LoggerOptions::ForCommandLine(argc, argv);
    try {
        Log::Configure(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Launcher: running without a log file: %s\n", error.what());
        std::fflush(stderr);
        return;
    }
    std::error_code ignored;
    openLogFile = std::filesystem::absolute(options.FilePath, ignored);
}

// The installer runs in the package folder, so its own "launcher.log" lies among the files it
// copies: that open file stays where it is, and the install folder keeps its log.
bool IsOpenLogFile(const std::filesystem::path& file)
{
    if (openLogFile.empty())
        return false;
    std::error_code error;
    const bool same = std::filesystem::equivalent(file, openLogFile, error);
    if (!error)
        return same;
    // Where the system cannot compare the two files, their resolved paths decide.
    std::error_code fileError;
    std::error_code logError;
    const auto resolvedFile = std::filesystem::weakly_canonical(file, fileError);
    const auto resolvedLog = std::filesystem::weakly_canonical(openLogFile, logError);
    return !fileError && !logError && resolvedFile == resolvedLog;
}

// Copies every file of the folder from, subfolders included, into the folder to, overwriting, and
// never through a link: a link among the package's files or folders is left out, a link in the
// install folder where a file or folder goes is removed first. What is in to and not in from stays.
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to)
{
    using Updater::Core::Platform::DirectoryTree;
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        const DirectoryTree::EntryKind kind = DirectoryTree::Kind(entry.path());
        if (kind == DirectoryTree::EntryKind::Folder) {
            const std::filesystem::path folder = to / entry.path().filename();
            if (DirectoryTree::Kind(folder) == DirectoryTree::EntryKind::Link)
                DirectoryTree::RemoveAll(folder);
            std::filesystem::create_directories(folder);
            CopyFolder(entry.path(), folder);
            continue;
        }
        if (kind != DirectoryTree::EntryKind::File || IsOpenLogFile(entry.path()))
            continue;
        const std::filesystem::path file = to / entry.path().filename();
        if (DirectoryTree::Kind(file) == DirectoryTree::EntryKind::Link)
            DirectoryTree::RemoveAll(file);
        Updater::Core::Platform::FileCopy::Overwrite(entry.path(), file);
    }
}

// Closes and flushes the log on every way out of Main, also when the Fatal line itself throws.
struct LogFlush {
    ~LogFlush() { Log::CloseAndFlush(); }
};

} // namespace

int Program::Main(int argc, char** argv)
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8); // fails quietly when there is no console
#endif
#ifndef UPDATER_LAZY_LIBRARIES
    // Work still running at exit must not meet OpenSSL torn down; opened on its first use, the
    // library is set up so by its loader.
    Updater::Core::Cryptography::OpenSslExit::SkipCleanup();
#endif
    ConfigureLog(argc, argv);
    const LogFlush flush;

    int result = 0;
    try {
        const QStringList arguments = CommandLine(argc, argv);
        if (arguments.size() >= 2 && arguments[0] == QLatin1String("-update")) {
            updateTargetDirectory = arguments[1].isNull() ? QString(QLatin1String("")) : arguments[1];
            Tasks::Delay(std::chrono::milliseconds(1000)).waitForFinished();
            if (TryCopyAllFiles()) {
                RunUpdated();
                return 0;
            }
        }

        TaskScheduler::UnobservedTaskException().Add(&OnUnobservedTaskException);
        ObservableExceptionHandler::Install();
        result = StartWithClassicDesktopLifetime(argc, argv);
    } catch (...) {
        Log::Fatal(std::current_exception(), "Unhandled exception in Main method");
        result = 1;
    }
    return result;
}

int Program::StartWithClassicDesktopLifetime(int argc, char** argv)
{
    App app(argc, argv);
    app.Initialize();
    app.OnFrameworkInitializationCompleted();
    const int code = App::exec();
    // An error handed over by the reactive layer makes exec return 1, but this call then throws,
    // so code is dropped and Main's catch logs the error as Fatal.
    Reactive::DefaultExceptionHandler::ThrowPending();
    return code;
}

void Program::OnUnobservedTaskException(const void*, const UnobservedTaskExceptionEventArgs& args)
{
    Log::Error(args.Exception(), "Unobserved task exception");
    args.SetObserved();
}

QString Program::UpdateTargetDirectory()
{
    return updateTargetDirectory;
}

QString Program::ProgramDirectory()
{
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // A result equal to the buffer size means the path was cut off. A path of 300 characters
        // first gives 260 in the 260-character buffer, which doubles to 520; the second call gives
        // 300 and the buffer shrinks to that.
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            throw Updater::Core::Common::IOException("The program's path is not available.");
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return FromPath(std::filesystem::path(buffer).parent_path());
#else
    // Throws when the link can't be read, as the Windows branch does on failure; TryCopyAllFiles
    // calls this inside its try.
    return FromPath(std::filesystem::read_symlink("/proc/self/exe").parent_path());
#endif
}

bool Program::TryCopyAllFiles()
{
    const QString target = updateTargetDirectory;
    if (target.trimmed().isEmpty())
        return false;

    QString source;
    try {
        source = ProgramDirectory();
        const std::filesystem::path targetPath = ToPath(target);
        std::filesystem::create_directories(targetPath);
        CopyFolder(ToPath(source), targetPath);
        return true;
    } catch (...) {
        Log::Error(std::current_exception(), "Не удалось скопировать файлы из {SourceDir} в {TargetDir}",
                   source.toStdString(), target.toStdString());
        return false;
    }
}

bool Program::RunUpdated()
{
    const QString target = updateTargetDirectory;
    if (target.trimmed().isEmpty())
        return false;

    // In the system's separators, as every other start and log line has its paths.
    const QString exe = QDir::toNativeSeparators(QDir(target).filePath(QString::fromLatin1(UpdatedExecutableName)));
    try {
        if (!QFileInfo::exists(exe)) {
            Log::Error("Обновленный лаунчер не найден по пути: {ExePath}", exe.toStdString());
            return false;
        }
        Updater::Core::Platform::ShellStartInfo start;
        start.File = ToPath(exe);
        start.WorkingDirectory = ToPath(QDir::toNativeSeparators(target));
        Updater::Core::Platform::ShellStart::Start(start); // no arguments, no verb
        return true;
    } catch (...) {
        Log::Error(std::current_exception(), "Не удалось запустить обновленный лаунчер");
        return false;
    }
}

} // namespace Launcher::Zelm
