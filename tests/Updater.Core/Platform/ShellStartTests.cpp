/*
 * Starts a small probe program through ShellStart and compares what the probe wrote into its
 * working folder with the arguments it was given. Each test works in its own ScratchFolder, and
 * Elevated builds the request with the wait flag the test chooses. With waiting, the start yields
 * the exit code and the output can be read at once; without it, the test has to wait for the
 * output. Failed starts are expected as Win32Exception.
 */
#include "ProbeProgram.h"
#include "ScratchFolder.h"

#include "Updater.Core/Platform/ShellStart.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#include <gtest/gtest.h>

using PlatformTests::ProbeProgram;
using PlatformTests::ScratchFolder;
using Updater::Core::Platform::ShellStart;
using Updater::Core::Platform::ShellStartInfo;
using Updater::Core::Platform::Utf8;
using Updater::Core::Platform::Win32Exception;

namespace {

// The elevated start where the system has one; the stand-in ignores the verb.
ShellStartInfo Elevated(std::filesystem::path file, std::string arguments, std::filesystem::path folder, bool wait)
{
    return {std::move(file), std::move(arguments), std::move(folder), "runas", wait};
}

} // namespace

TEST(ShellStart, TheArgumentStringArrivesUnchangedInTheGivenWorkingFolder)
{
    ScratchFolder scratch;
    // Two spaces in a row, inner quotes and backslashes would show up any splitting and rejoining
    // of the argument string on its way to the probe.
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
    // Only the bare name of this copy is passed below, so it has to be resolved against the
    // working folder of the request.
    const std::filesystem::path copy = folder / ProbeProgram::Path().filename();
    std::filesystem::copy_file(ProbeProgram::Path(), copy);

    EXPECT_EQ(ShellStart::Start(Elevated(copy.filename(), "", folder, true)), ProbeProgram::ExitCode);
    EXPECT_EQ(ProbeProgram::Output(folder), "");
}

TEST(ShellStart, WithoutWaitingTheStartReturnsNoExitCode)
{
    ScratchFolder scratch;
    EXPECT_EQ(ShellStart::Start(Elevated(ProbeProgram::Path(), "later", scratch.Path(), false)), std::nullopt);
    // The probe may still be running here; waiting also keeps the scratch folder in place until
    // the output is written.
    EXPECT_EQ(ProbeProgram::WaitForOutput(scratch.Path()), "later");
}

TEST(ShellStart, AMissingFileIsAnError)
{
    ScratchFolder scratch;
    // The first path lacks only the file, the second its parent folder too; both have to fail
    // alike, with the path in the message.
    for (const std::filesystem::path& file : {scratch / "missing.exe", scratch / "no folder" / "missing.exe"}) {
        try {
            ShellStart::Start(Elevated(file, "x", scratch.Path(), true));
            ADD_FAILURE() << "started " << file;
        } catch (const Win32Exception& e) {
            EXPECT_NE(e.NativeErrorCode(), 0);
            EXPECT_NE(e.Message().find(Utf8::FromPath(file)), std::string::npos) << e.Message();
        }
    }
    // A missing working folder is an error, not a start in the current folder.
    EXPECT_THROW(ShellStart::Start(Elevated(ProbeProgram::Path(), "", scratch / "no such folder", true)),
                 Win32Exception);
}
