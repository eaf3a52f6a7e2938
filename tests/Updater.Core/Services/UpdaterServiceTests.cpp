// Argument errors of the update runs are thrown by the call itself, before any task exists; errors
// of building a run's pipelines end the run's task instead.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Models/UpdaterEvent.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"
#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Support/Deadline.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Updater::Core::Common::ArgumentException;
using Updater::Core::Common::ArgumentOutOfRangeException;
using Updater::Core::Common::DirectoryNotFoundException;
using Updater::Core::Common::Tasks;
using Updater::Core::Models::UpdaterEvent;
using Updater::Core::Services::IConfigurationService;
using Updater::Core::Services::Implementations::ConfigurationService;
using Updater::Core::Services::Implementations::UpdaterService;

namespace {

// The error a row must produce: a blank directory, a path that is not an existing folder, or a
// negative version.
enum class Expected { Blank, Missing, Version };

// One row of the argument table. A Directory of nullopt passes no value at all, which must give
// the same error as an empty string. FromVersion reaches only ExecuteUpdate, since
// ExecuteStartupCheck takes no version.
struct ArgumentCase {
    const char* Name;
    std::optional<std::string> Directory;  // "<temp>" stands for an existing folder
    std::int32_t FromVersion;
    Expected Error;
};

// A configuration held in memory, with one file to fetch and the given file servers.
class StaticConfiguration final : public IConfigurationService {
public:
    // Fills a patch list for version 1 with a single file, so an update from version 0 has
    // something to fetch. Indexing lists_ creates the entry, and its Files must hold a list by
    // default because it is used here without being set.
    explicit StaticConfiguration(std::vector<std::string> fileServers)
    {
        configuration_.emplace().FileServers = std::move(fileServers);
        Updater::Core::Models::Patches::PatchFile file;
        file.Path = "a.txt";
        file.DownloadUrl = "a.txt.gz";
        file.Size = 1;
        lists_[1].VersionId = 1;
        lists_[1].Files->push_back(file);
    }

    const std::optional<Updater::Core::Models::UpdaterConfiguration>& Configuration() const override
    {
        return configuration_;
    }
    // Stays empty, since nothing in the class sets versions_.
    const std::optional<Updater::Core::Models::Versions::VersionsList>& VersionsList() const override
    {
        return versions_;
    }
    const std::map<std::int32_t, Updater::Core::Models::Versions::PatchVersion>& PatchLists() const override
    {
        return lists_;
    }
    // Gives a task that is already finished and ignores its argument, because the constructor has
    // set up all the data.
    QFuture<bool> InitializeAsync(std::optional<std::string>) override { return Tasks::FromResult(true); }
    // There is no rotation: index is set to 0 and the first server is returned on each call. With
    // an empty server list, at(0) throws std::out_of_range.
    std::string GetNextServer(std::int32_t& index) override
    {
        index = 0;
        return configuration_->FileServers->at(0);
    }
    // A missing or white-space-only address throws with the same parameter name and message that
    // the blank file server test expects from its run. Any other address is reported as unable to
    // serve ranges.
    bool CanRange(std::optional<std::string_view> serverUrl) const override
    {
        if (!serverUrl || QString::fromUtf8(serverUrl->data(), static_cast<int>(serverUrl->size())).trimmed().isEmpty())
            throw ArgumentException("Server URL cannot be null or empty.", "serverUrl");
        return false;
    }
    std::vector<Updater::Core::Models::Patches::PatchFile> CreateStartupCheckList() const override { return {}; }
    std::vector<QRegularExpression> CreateSoftCheckRegexes() const override { return {}; }
    Updater::Core::Models::StartupArgs GetStartupArgs() const override { return {}; }
    std::optional<std::string> GetUpdaterUrl() override { return std::nullopt; }

private:
    std::optional<Updater::Core::Models::UpdaterConfiguration> configuration_;
    std::optional<Updater::Core::Models::Versions::VersionsList> versions_;
    std::map<std::int32_t, Updater::Core::Models::Versions::PatchVersion> lists_;
};

} // namespace

// The rows with two faults fix the order of the checks: blank first, then the folder's existence,
// then the version. A missing folder with version -5 must therefore be reported as missing.
TEST(UpdaterServiceTests, ArgumentErrorsAreThrownAtTheCall)
{
    TestSupport::TempDir temp;
    const std::string missing = (temp / "absent").string();
    const ArgumentCase cases[] = {
        {"no directory", std::nullopt, 0, Expected::Blank},
        {"empty directory", std::string(), 0, Expected::Blank},
        {"white space", std::string(" \t\n"), 0, Expected::Blank},
        {"blank and negative version", std::string("  "), -1, Expected::Blank},
        {"missing folder", missing, 0, Expected::Missing},
        {"missing folder and negative version", missing, -5, Expected::Missing},
        {"a file, not a folder", "<file>", 0, Expected::Missing},
        {"negative version", "<temp>", -1, Expected::Version},
    };
    { std::ofstream(temp / "file.txt") << "x"; }
    // Nothing is loaded: any use of the configuration would fail differently.
    UpdaterService service(std::make_shared<ConfigurationService>());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A copy is needed because the markers in the table are replaced by real paths below. An
        // empty optional equals neither marker and stays empty.
        std::optional<std::string> directory = c.Directory;
        if (directory == "<temp>")
            directory = temp.Path().string();
        if (directory == "<file>")
            directory = (temp / "file.txt").string();

        // The calls capture directory and c by reference, so they must run within this iteration.
        std::vector<std::function<void()>> calls = {
            [&] { (void)service.ExecuteUpdate(directory, c.FromVersion); }};
        // The startup check has no version to reject, so the version row runs only the update; the
        // other rows must fail alike in both.
        if (c.Error != Expected::Version)
            calls.push_back([&] { (void)service.ExecuteStartupCheck(directory); });
        for (const auto& call : calls) {
            try {
                call();
                // A call that returns normally is recorded without leaving the loop, so the
                // remaining rows still run.
                ADD_FAILURE() << "no error";
            } catch (const ArgumentOutOfRangeException& error) {
                EXPECT_EQ(c.Error, Expected::Version);
                EXPECT_EQ(error.ParamName(), "fromVersion");
                EXPECT_EQ(error.Message(), "From version must be a non-negative integer.");
            } catch (const ArgumentException& error) {
                EXPECT_EQ(c.Error, Expected::Blank);
                EXPECT_EQ(error.ParamName(), "directory");
                EXPECT_EQ(error.Message(), "Directory cannot be null or empty.");
            } catch (const DirectoryNotFoundException& error) {
                EXPECT_EQ(c.Error, Expected::Missing);
                EXPECT_EQ(error.Message(), "The directory '" + *directory + "' does not exist.");
            }
        }
    }
}

TEST(UpdaterServiceTests, BlankFileServerFailsTheRunsTaskNotTheCall)
{
    TestSupport::TempDir temp;
    UpdaterService service(std::make_shared<StaticConfiguration>(std::vector<std::string>{"  "}));
    int events = 0;
    auto subscription = service.Events().Subscribe([&](const UpdaterEvent&) { ++events; });

    QFuture<void> run;
    ASSERT_NO_THROW(run = service.ExecuteUpdate(temp.Path().string(), 0));
    try {
        TestSupport::Await(run, "the run");
        FAIL() << "the run ended normally";
    } catch (const ArgumentException& error) {
        EXPECT_EQ(error.ParamName(), "serverUrl");
        EXPECT_EQ(error.Message(), "Server URL cannot be null or empty.");
    }
    EXPECT_EQ(events, 0);
}

TEST(UpdaterServiceTests, RunWithoutConfigurationServiceFailsAtTheCall)
{
    TestSupport::TempDir temp;
    // The constructor accepts null; the lack of a configuration service is reported only when a
    // run is started.
    UpdaterService service(nullptr);
    EXPECT_EQ(service.ConfigurationService(), nullptr);
    EXPECT_THROW((void)service.ExecuteUpdate(temp.Path().string(), 0),
                 Updater::Core::Common::InvalidOperationException);
    EXPECT_THROW((void)service.ExecuteStartupCheck(temp.Path().string()),
                 Updater::Core::Common::InvalidOperationException);
    // The directory is checked before the configuration service: with both at fault, the argument
    // error wins.
    EXPECT_THROW((void)service.ExecuteUpdate(std::string(), 0), ArgumentException);
}
