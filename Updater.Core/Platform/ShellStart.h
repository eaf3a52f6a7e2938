#pragma once

// Starting a program through the operating system's shell.
//
// Windows: ShellExecuteExW with the verb (empty for the file's default action, "runas" for an
// elevation prompt), the file, the whole argument string as it is and the working folder (empty:
// the current one; the shell also looks for a relative file there). A declined elevation prompt
// is an error like any other failed start (Win32Exception with code 1223), and so is a working
// folder that does not exist. The call runs in a COM apartment (ComApartment), on any thread.
// Elsewhere (stand-in): the file is run directly, without a shell, with the working folder as its
// current folder (a relative file is taken relative to it) and the argument string, when it is not
// empty, as its one argument; the verb is ignored.

#include <filesystem>
#include <optional>
#include <string>

namespace Updater::Core::Platform {

struct ShellStartInfo {
    std::filesystem::path File;
    // Passed unchanged; no quoting is added.
    std::string Arguments;
    std::filesystem::path WorkingDirectory;
    std::string Verb;
    // Wait for the started process to end and give its exit code.
    bool WaitForExit = false;
};

class ShellStart {
public:
    ShellStart() = delete;

    // The exit code when WaitForExit was asked for (none when the shell handed the file to a
    // process it cannot wait for), none otherwise. A start that fails throws Win32Exception.
    static std::optional<int> Start(const ShellStartInfo& info);
};

} // namespace Updater::Core::Platform
