#include "Launcher.Zelm/Util/ElevatedProcess.h"

#include "Support/CurrentFolder.h"
#include "Support/Deadline.h"
#include "Support/TempDir.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Launcher::Zelm::Util::ElevatedProcess;
using Updater::Core::Common::IOException;
using Updater::Core::Common::Tasks;

TEST(ElevatedProcessTests, TheArgumentStringArrivesWholeInTheGivenWorkingFolderAndTheExitIsAwaited)
{
    TestSupport::TempDir dir;
    const auto out = dir.Path() / "record.json";
    qputenv("ARGS_RECORDER_OUT", QByteArray::fromStdString(out.string()));
    qputenv("ARGS_RECORDER_EXIT", "7");

    const int exitCode = TestSupport::Await(ElevatedProcess::StartAndWait(ARGS_RECORDER_PATH, "token with spaces \"q\"",
        QString::fromStdString(dir.Path().string())), "the program's exit");
    qunsetenv("ARGS_RECORDER_EXIT");

    EXPECT_EQ(exitCode, 7);
    std::ifstream file(out);
    const auto record = nlohmann::json::parse(file);
#ifdef _WIN32
    // The string is the command line's arguments, split by the program's C runtime.
    EXPECT_EQ(record["args"], nlohmann::json::array({"token", "with", "spaces", "q"}));
#else
    // The stand-in shell passes the string as one argument.
    EXPECT_EQ(record["args"], nlohmann::json::array({"token with spaces \"q\""}));
#endif
    EXPECT_EQ(std::filesystem::path(record["cwd"].get<std::string>()), std::filesystem::canonical(dir.Path()));
    qunsetenv("ARGS_RECORDER_OUT");
}

TEST(ElevatedProcessTests, AMissingProgramIsAnError)
{
    EXPECT_THROW(ElevatedProcess::Start("/nonexistent/program", "", "/"), IOException);
    EXPECT_THROW(TestSupport::Await(ElevatedProcess::StartAndWait("/nonexistent/program", "", "/"), "the failed start"),
                 IOException);
}

} // namespace

TEST(ElevatedProcessTests, ARelativeFileIsLookedForInTheWorkingFolderFirst)
{
    TestSupport::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "client");
    std::filesystem::copy_file(ARGS_RECORDER_PATH, dir.Path() / "client" / "game.bin");
    std::filesystem::permissions(dir.Path() / "client" / "game.bin", std::filesystem::perms::owner_all);
    const auto out = dir.Path() / "record.json";
    qputenv("ARGS_RECORDER_OUT", QByteArray::fromStdString(out.string()));

    const QString client = QString::fromStdString((dir.Path() / "client").string());
    EXPECT_EQ(TestSupport::Await(ElevatedProcess::StartAndWait("game.bin", "t", client), "the program's exit"), 0);
    EXPECT_THROW(TestSupport::Await(ElevatedProcess::StartAndWait("game.bin", "t", QString::fromStdString(dir.Path().string())),
                                    "the failed start"),
                 IOException);
    qunsetenv("ARGS_RECORDER_OUT");

    std::ifstream file(out);
    const auto record = nlohmann::json::parse(file);
    EXPECT_EQ(record["program"], (dir.Path() / "client" / "game.bin").string());
}

TEST(ElevatedProcessTests, ARelativeWorkingFolderIsTakenInTheCurrentFolderOnce)
{
    TestSupport::TempDir dir;
    const auto folder = dir.Path() / "client" / "bin64";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ARGS_RECORDER_PATH, folder / "game.bin");
    std::filesystem::permissions(folder / "game.bin", std::filesystem::perms::owner_all);
    const auto out = dir.Path() / "record.json";
    qputenv("ARGS_RECORDER_OUT", QByteArray::fromStdString(out.string()));
    {
        const TestSupport::CurrentFolder current(dir.Path());
        EXPECT_EQ(TestSupport::Await(ElevatedProcess::StartAndWait("game.bin", "t", "client/bin64"), "the program's exit"), 0);
    }
    qunsetenv("ARGS_RECORDER_OUT");

    std::ifstream file(out);
    const auto record = nlohmann::json::parse(file);
    EXPECT_EQ(std::filesystem::path(record["program"].get<std::string>()), folder / "game.bin");
    EXPECT_EQ(std::filesystem::path(record["cwd"].get<std::string>()), std::filesystem::canonical(folder));
}
