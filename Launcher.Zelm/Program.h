#pragma once

// The launcher's process entry: the process-wide logger, the "-update" install hand-off, the two
// global error handlers, and the UI kit running App until its last window closes.

#include "Updater.Core/Common/UnobservedTaskExceptionEventArgs.h"

#include <QString>

namespace Launcher::Zelm {

class Program {
public:
    Program() = delete;

    // The exit code of the process. Everything after the logger is set up runs in one guarded
    // region: an error escaping it is logged at Fatal and gives 1. When "launcher.log" cannot be
    // opened the launcher runs without a log file, after one line on the standard error.
    static int Main(int argc, char** argv);

    // The install folder given after "-update"; null in a normal start. Written only by Main.
    static QString UpdateTargetDirectory();

    // Copies every file directly inside the program folder into the install folder (created when
    // missing), overwriting; the log file this process has open is not copied. False for a blank
    // install folder (nothing logged) or after an error (logged; files copied before it stay
    // copied).
    static bool TryCopyAllFiles();

    // Starts the installed launcher from the install folder, no arguments. False for a blank
    // install folder (nothing logged), a missing program or a failed start (both logged).
    static bool RunUpdated();

    // The handler of failed tasks nobody waited for (Tasks::Forget): one Error line "Unobserved
    // task exception" with the error, and the failure counts as observed; the process goes on.
    static void OnUnobservedTaskException(const void* sender,
                                          const Updater::Core::Common::UnobservedTaskExceptionEventArgs& args);

    // The launcher's file name in a self-update package and in the install folder: "Launcher.exe",
    // on every platform (the self-update starts the package's "Launcher.exe" as the installer).
    static constexpr const char* UpdatedExecutableName = "Launcher.exe";

    // The folder of the running executable (also before the UI kit exists).
    static QString ProgramDirectory();

private:
    // Builds the UI kit's application with App and runs it until the last window closes; an error
    // the reactive layer handed to the UI thread is rethrown here, after the loop ended.
    static int StartWithClassicDesktopLifetime(int argc, char** argv);
};

} // namespace Launcher::Zelm
