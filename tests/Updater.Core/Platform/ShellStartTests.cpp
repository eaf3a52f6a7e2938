/*
 * Starts a real probe program through ShellStart and judges the start by what the probe leaves
 * behind: its exit code and the argument text it writes into its working folder. Each test uses
 * its own scratch folder, so one probe's output cannot be taken for another's. Starts that wait
 * can read the output at once; the one that does not wait has to poll for it. On Windows the last
 * test also follows the COM apartment of the calling thread before, during and after a start.
 */
#include "ProbeProgram.h"
#include "ScratchFolder.h"

#include "Updater.Core/Platform/ComApartment.h"
#include "Updater.Core/Platform/ShellStart.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>

#include <thread>
#endif

using PlatformTests::ProbeProgram;
using PlatformTests::ScratchFolder;
using Updater::Core::Platform::ComApartment;
using Updater::Core::Platform::ShellStart;
using Updater::Core::Platform::ShellStartInfo;
using Updater::Core::Platform::Utf8;
using Updater::Core::Platform::Win32Exception;

namespace {

// The elevated start where the system has one; the stand-in ignores the verb.
ShellStartInfo Elevated(std::filesystem::path file, std::string arguments, std::filesystem::path folder, bool wait)
{
    // The values follow the field order of ShellStartInfo. "runas" is the Windows shell's verb for
    // starting a program elevated.
    return {std::move(file), std::move(arguments), std::move(folder), "runas", wait};
}

} // namespace

// Finding the text in the given folder proves two things at once: the argument string came through
// whole, with its double spaces, quotes and closing backslash, and the probe ran in that folder.
TEST(ShellStart, TheArgumentStringArrivesUnchangedInTheGivenWorkingFolder)
{
    ScratchFolder scratch;
    const struct {
        const char* folder;
        const char* arguments;
    } cases[] = {
        {"plain", "b3f1c0de-token"},
        {"spaces and quotes", R"(a  "quoted part" \back\slash\ tail)"},
        {"Папка игры", "токен-Ω"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path folder = scratch / Utf8::ToPath(c.folder);
        std::filesystem::create_directory(folder);
        const std::optional<int> exitCode = ShellStart::Start(Elevated(ProbeProgram::Path(), c.arguments, folder, true));
        // The probe ends with 7, which a plain success or a common failure code would not match; a
        // missing exit code fails the comparison too.
        EXPECT_EQ(exitCode, ProbeProgram::ExitCode) << c.folder;
        // The exit was awaited, so the output is there already.
        EXPECT_EQ(ProbeProgram::Output(folder), c.arguments) << c.folder;
    }
}

TEST(ShellStart, NoArgumentsAndARelativeFileFoundInTheWorkingFolder)
{
    ScratchFolder scratch;
    const std::filesystem::path folder = scratch / Utf8::ToPath("Игра");
    std::filesystem::create_directory(folder);
    // The probe is copied into the folder and then started by its bare file name, so the name has
    // to be resolved against the working folder given.
    const std::filesystem::path copy = folder / ProbeProgram::Path().filename();
    std::filesystem::copy_file(ProbeProgram::Path(), copy);

    EXPECT_EQ(ShellStart::Start(Elevated(copy.filename(), "", folder, true)), ProbeProgram::ExitCode);
    // Output is optional, so "" differs from none: the probe ran and received an empty argument
    // string.
    EXPECT_EQ(ProbeProgram::Output(folder), "");
}

TEST(ShellStart, WithoutWaitingTheStartReturnsNoExitCode)
{
    ScratchFolder scratch;
    EXPECT_EQ(ShellStart::Start(Elevated(ProbeProgram::Path(), "later", scratch.Path(), false)), std::nullopt);
    // The wait also keeps the scratch folder alive until the probe has written; returning at once
    // would delete the folder under the running program.
    EXPECT_EQ(ProbeProgram::WaitForOutput(scratch.Path()), "later");
}

TEST(ShellStart, AMissingFileIsAnError)
{
    ScratchFolder scratch;
    // Two ways to be missing: a file absent from an existing folder, and one whose folder does not
    // exist either.
    for (const std::filesystem::path& file : {scratch / "missing.exe", scratch / "no folder" / "missing.exe"}) {
        try {
            ShellStart::Start(Elevated(file, "x", scratch.Path(), true));
            ADD_FAILURE() << "started " << file;
        } catch (const Win32Exception& e) {
            EXPECT_NE(e.NativeErrorCode(), 0);
            // The message has to name the file, since a system error text alone would not tell the
            // user what failed to start.
            EXPECT_NE(e.Message().find(Utf8::FromPath(file)), std::string::npos) << e.Message();
        }
    }
    // A missing working folder is an error, not a start in the current folder.
    EXPECT_THROW(ShellStart::Start(Elevated(ProbeProgram::Path(), "", scratch / "no such folder", true)),
                 Win32Exception);
}

#ifdef _WIN32

namespace {

// The calling thread's COM apartment: the type, or -1 without COM of its own (also where another
// thread's multithreaded apartment makes it an implicit member).
int Apartment()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    // On a thread without COM the call can still return S_OK once some other thread has entered
    // the multithreaded apartment. The qualifier reveals that, and it counts as having no COM
    // here.
    if (CoGetApartmentType(&type, &qualifier) != S_OK || qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA)
        return -1;
    return static_cast<int>(type);
}

// Windows reports the first single-threaded apartment of a process as the main one, so either type
// can turn up for the same kind of initialisation.
bool IsSingleThreaded(int apartment)
{
    return apartment == APTTYPE_STA || apartment == APTTYPE_MAINSTA;
}

} // namespace

// A thread of a pool has no COM; one may already be in either apartment. The start runs in an
// apartment on each, and the thread's apartment afterwards is the one it had.
TEST(ShellStart, RunsInACOMApartmentOnAnyThreadAndLeavesTheThreadsOwnAsItWas)
{
    const struct {
        const char* name;
        bool initialise;
        DWORD model;
    } cases[] = {
        {"no COM", false, 0},
        {"apartment-threaded", true, COINIT_APARTMENTTHREADED},
        {"multithreaded", true, COINIT_MULTITHREADED},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch;
        int before = 0, inside = 0, afterScope = 0, afterStart = 0;
        std::optional<int> exitCode;
        // Apartments belong to a thread, so each case gets a new one with no COM state left from
        // the test runner or from the case before.
        std::thread([&] {
            // Remembers only a successful initialisation, because CoUninitialize must be paired
            // with exactly those.
            const bool own = c.initialise && SUCCEEDED(CoInitializeEx(nullptr, c.model));
            before = Apartment();
            {
                // The inner scope ends the ComApartment before the next reading, which shows
                // whether its destructor restored the thread.
                const ComApartment com;
                inside = Apartment();
            }
            afterScope = Apartment();
            exitCode = ShellStart::Start(Elevated(ProbeProgram::Path(), "com", scratch.Path(), true));
            afterStart = Apartment();
            if (own)
                CoUninitialize();
        }).join();
        // The results are compared after join, so the thread has finished writing them.
        EXPECT_EQ(exitCode, ProbeProgram::ExitCode) << c.name;
        EXPECT_EQ(ProbeProgram::Output(scratch.Path()), "com") << c.name;
        // The model alone cannot decide: the "no COM" case also carries 0, yet it is expected to
        // run single-threaded.
        if (c.initialise && c.model == COINIT_MULTITHREADED) // COINIT_MULTITHREADED is 0
            EXPECT_EQ(inside, APTTYPE_MTA) << c.name;
        else
            EXPECT_TRUE(IsSingleThreaded(inside)) << c.name << ": " << inside;
        // A thread that already had an apartment keeps it inside, so before equals inside; a bare
        // thread starts at -1.
        EXPECT_EQ(before, c.initialise ? inside : -1) << c.name;
        EXPECT_EQ(afterScope, before) << c.name;
        EXPECT_EQ(afterStart, before) << c.name;
    }
}

#endif
