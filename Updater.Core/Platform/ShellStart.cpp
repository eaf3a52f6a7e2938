#include "Updater.Core/Platform/ShellStart.h"

#include "Updater.Core/Platform/ComApartment.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;
#endif

namespace Updater::Core::Platform {

#ifdef _WIN32

std::optional<int> ShellStart::Start(const ShellStartInfo& info)
{
    // The shell would open the working folder (or the current one) for an empty file name.
    if (info.File.empty())
        throw Win32Exception(ERROR_FILE_NOT_FOUND,
                             "Could not start '': " + Win32Exception::SystemMessage(ERROR_FILE_NOT_FOUND));
    const std::wstring verb = Utf8::ToWide(info.Verb);
    const std::wstring file = info.File.wstring();
    const std::wstring arguments = Utf8::ToWide(info.Arguments);
    const std::wstring directory = info.WorkingDirectory.wstring();

    // Checked here: a shell may otherwise start the program in the current folder instead.
    if (!directory.empty()) {
        const DWORD attributes = GetFileAttributesW(directory.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            throw Win32Exception(ERROR_DIRECTORY, "Could not start '" + Utf8::Display(info.File) +
                                                      "': the working folder '" + Utf8::Display(info.WorkingDirectory) +
                                                      "' does not exist");
    }

    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // No error dialogs; the start is complete when the call returns.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    execute.lpVerb = verb.empty() ? nullptr : verb.c_str();
    execute.lpFile = file.c_str();
    execute.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    execute.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    execute.nShow = SW_SHOWNORMAL;
    BOOL started = FALSE;
    DWORD error = 0;
    {
        // Threads of the pools and the installer's start have no COM of their own.
        const ComApartment com;
        started = ShellExecuteExW(&execute);
        error = started ? 0 : GetLastError();
    }
    if (!started) {
        throw Win32Exception(static_cast<int>(error), "Could not start '" + Utf8::Display(info.File) +
                                                          "': " + Win32Exception::SystemMessage(static_cast<int>(error)));
    }
    if (execute.hProcess == nullptr)
        return std::nullopt;
    std::optional<int> exitCode;
    if (info.WaitForExit) {
        DWORD code = 0;
        if (WaitForSingleObject(execute.hProcess, INFINITE) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(execute.hProcess, &code))
            exitCode = static_cast<int>(code);
    }
    CloseHandle(execute.hProcess);
    return exitCode;
}

#else

namespace {

[[noreturn]] void ThrowStartError(const ShellStartInfo& info, int error)
{
    throw Win32Exception(error, "Could not start '" + Utf8::Display(info.File) +
                                    "': " + Win32Exception::SystemMessage(error));
}

// Sums up the child's end in one number: the exit code for a normal exit, 128 plus the signal
// number for a killed program (signal 9 gives 137), and -1 when waiting fails.
int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace

std::optional<int> ShellStart::Start(const ShellStartInfo& info)
{
    if (info.File.empty())
        ThrowStartError(info, ENOENT);
    std::string file = info.File.native();
    std::string arguments = info.Arguments;
    // argv points into file and arguments, which must outlive the spawn call. The arguments go
    // over as one entry, not split at spaces: "-a -b" arrives whole as argv[1].
    std::vector<char*> argv{file.data()};
    if (!arguments.empty())
        argv.push_back(arguments.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0)
        ThrowStartError(info, error);
    // posix_spawn and its helpers return the error instead of setting errno. A failure to add the
    // folder change skips the spawn, and the actions are destroyed before the throw.
    int error = 0;
    if (!info.WorkingDirectory.empty())
        error = posix_spawn_file_actions_addchdir_np(&actions, info.WorkingDirectory.c_str());
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: like the shell's lookup in the working folder, a bare name is
    // taken relative to it rather than searched along PATH.
    if (error == 0)
        error = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        ThrowStartError(info, error);

    if (info.WaitForExit)
        return WaitFor(pid);
    // Nobody waits for the program; reap it when it ends so that it leaves no zombie behind.
    std::thread([pid] { WaitFor(pid); }).detach();
    // The detached thread holds its own copy of pid, so it does not depend on this call's locals.
    return std::nullopt;
}

#endif

} // namespace Updater::Core::Platform
