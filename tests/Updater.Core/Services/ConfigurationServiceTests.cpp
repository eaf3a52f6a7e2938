/*
 * Drives ConfigurationService against local HTTP servers that serve a made-up release. Loading
 * goes in steps: the configuration, a HEAD probe of the versions list on each file server, the
 * versions list itself, then one patch list per version; later calls answer from what was loaded.
 * Patch lists and the updater address take their server from a rotation whose counter goes up
 * before each pick, so value n means server n modulo the number of servers, and broken servers are
 * passed over. Request counts per server and captured log lines show which path a load took.
 */
#include "Support/Deadline.h"
#include "Support/DefaultLocale.h"
#include "Support/FileServerFixture.h"
#include "Support/HttpTestServer.h"
#include "Support/LogCapture.h"
#include "Support/Outcome.h"
#include "Support/TestRelease.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Extensions/PatchesExtensions.h"
#include "Updater.Core/Logging/LogLevel.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Updater::Core;
using Common::Tasks;
using Logging::LogLevel;
using Services::Implementations::ConfigurationService;
using TestSupport::ClientFile;
using TestSupport::FileServerFixture;
using TestSupport::Holds;
using TestSupport::LogCapture;
using TestSupport::ServerBehaviour;
using TestSupport::TestRelease;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Waits for the whole load, so a test sees its final state when this returns.
bool Initialize(ConfigurationService& service, std::string url)
{
    return TestSupport::Await(service.InitializeAsync(std::move(url)));
}

// A release whose versions list lists no versions.
TestRelease EmptyRelease()
{
    TestRelease release;
    // With no versions there is no patch list to fetch, so the rotation counter is still 0 after
    // loading and the picks of a test start from a known point.
    release.VersionsListJson() = {{"CurrentVersion", 0}, {"FirstVersion", 0}, {"Versions", nlohmann::json::array()}};
    return release;
}

// Loading this release takes one turn of the rotation when nothing fails, so with two servers the
// patch list is asked of server 1 first.
TestRelease ReleaseWithOneVersion()
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "Game.exe", .Contents = std::string("exe")}});
    return release;
}

std::vector<std::string> Paths(const std::vector<Models::Patches::PatchFile>& files)
{
    // Keeps the order of the files, so a test can check the sorting too. Each entry has to have a
    // Path.
    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back(*file.Path);
    return paths;
}

template <class E>
void ExpectError(const std::exception_ptr& error, const std::string& message)
{
    // Has to stop here when there is no error, as rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        EXPECT_EQ(e.Message(), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected error: " << e.what();
    }
}

} // namespace

TEST(ConfigurationServiceTests, LoadsEverythingAndAnswersFromIt)
{
    // The merged lists are in the collation order of the user's locale: English here.
    const TestSupport::DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // Version 2 spells bin/core.dll with other capitals. The merged lists have to keep both
    // spellings as separate files, while the check patterns have to match either of them.
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "bin/core.dll", .Contents = std::string("v1")},
                           ClientFile{.Path = "readme.txt", .Contents = std::string("v1")}})
        .AddVersion(2, {ClientFile{.Path = "bin/Core.DLL", .Contents = std::string("v2")}})
        .AddVersion(3, {ClientFile{.Path = "bin/core.dll", .Contents = std::string("v3")},
                        ClientFile{.Path = "bin/game.exe", .Contents = std::string("v3")}})
        .SetExePath("bin/game.exe")
        .SetExeArgs("-windowed")
        .SetHardCheck({"*.dll", "bin/game.exe"})
        .SetSoftCheck({"*.txt"})
        .SetUpdater(8, "launcher/Launcher Setup.zip");
    FileServerFixture fixture(release, 2);
    LogCapture log;
    ConfigurationService service;

    ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));

    EXPECT_EQ(service.ConfigUrl(), fixture.ConfigUrl());
    EXPECT_EQ(service.Configuration()->FileServers, fixture.ServerBaseUrls());
    EXPECT_EQ(service.VersionsList()->CurrentVersion, 3);
    std::vector<std::int32_t> keys;
    for (const auto& [key, list] : service.PatchLists())
        keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre(1, 2, 3));
    // The patch lists go round the servers, starting with server 1.
    for (std::int32_t v : {1, 3})
        EXPECT_EQ(fixture.Server(1).RequestCount(fixture.ServedPath(TestRelease::PatchListPath(v))), 1u) << v;
    EXPECT_EQ(fixture.Server(0).RequestCount(fixture.ServedPath(TestRelease::PatchListPath(2))), 1u);
    // Three patch lists took the values 1, 2 and 3, which modulo 2 are servers 1, 0 and 1, in line
    // with the request counts above.
    EXPECT_EQ(service.ServerCounter(), 3);
    EXPECT_TRUE(service.CanRange(fixture.ServerBaseUrls()[0]));
    EXPECT_TRUE(service.BrokenServers().empty());

    // Covers the versions after 1, so readme.txt, which only version 1 has, is not in it.
    // bin/core.dll comes once although versions 1 and 3 both list it.
    EXPECT_THAT(Paths(Extensions::PatchesExtensions::CreatePatchList(service.PatchLists(), 1)),
                ElementsAre("bin/core.dll", "bin/Core.DLL", "bin/game.exe"));
    EXPECT_EQ(service.PatchLists().at(3).Files->at(0).Hash,
              TestRelease::HashText(fixture.Release().File(3, "bin/core.dll").Hash));
    // The pattern "*.dll" takes both spellings and the second pattern names the game itself.
    // readme.txt falls only under the soft check and stays out.
    EXPECT_THAT(Paths(service.CreateStartupCheckList()), ElementsAre("bin/core.dll", "bin/Core.DLL", "bin/game.exe"));
    const auto soft = service.CreateSoftCheckRegexes();
    ASSERT_EQ(soft.size(), 1u);
    // The pattern names no folder, yet it has to match a file inside one, and regardless of case.
    EXPECT_TRUE(soft[0].match("Docs/README.TXT").hasMatch());

    const Models::StartupArgs args = service.GetStartupArgs();
    EXPECT_EQ(args.Directory, "bin");
    EXPECT_EQ(args.FileName, "game.exe");
    EXPECT_EQ(args.Arguments, "-windowed");

    // Next in rotation is server 0 (counter 4).
    EXPECT_EQ(service.GetUpdaterUrl(), fixture.ServerBaseUrls()[0] + "launcher/Launcher%20Setup.zip");
    EXPECT_EQ(service.ServerCounter(), 4);
    // A load without trouble writes nothing to the log.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ConfigurationServiceTests, RotationStartsAtServerOneAndSkipsBrokenServers)
{
    FileServerFixture fixture(EmptyRelease(), 3);
    const auto& urls = fixture.ServerBaseUrls();

    ConfigurationService service;
    ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));
    EXPECT_TRUE(service.PatchLists().empty());
    EXPECT_EQ(service.ServerCounter(), 0);

    std::vector<std::string> picked;
    std::vector<std::int32_t> indices;
    // The counter goes through 1, 2 and 3, which modulo 3 gives servers 1, 2 and 0. The index
    // starts at -1 so that a call that fails to set it shows.
    for (int i = 0; i < 3; ++i) {
        std::int32_t index = -1;
        picked.push_back(service.GetNextServer(index));
        indices.push_back(index);
    }
    EXPECT_THAT(picked, ElementsAre(urls[1], urls[2], urls[0]));
    EXPECT_THAT(indices, ElementsAre(1, 2, 0));

    LogCapture log;
    // A fresh service counts from 0 again, so its picks can be compared with those above.
    ConfigurationService withBroken;
    ASSERT_TRUE(Initialize(withBroken, fixture.ConfigUrl()));
    withBroken.SetBrokenServer(1);
    // Marking the same server twice must neither log a second warning nor add a second entry.
    withBroken.SetBrokenServer(1);
    EXPECT_THAT(log.Lines(), ElementsAre("WRN Server " + urls[1] + " is marked as broken"));
    EXPECT_THAT(withBroken.BrokenServers(), ElementsAre(1));

    picked.clear();
    for (int i = 0; i < 3; ++i) {
        std::int32_t index = -1;
        picked.push_back(withBroken.GetNextServer(index));
    }
    // The values 1 and 4 would fall on broken server 1, so the picks are those of 2, 3 and 5:
    // servers 2, 0 and 2.
    EXPECT_THAT(picked, ElementsAre(urls[2], urls[0], urls[2]));
}

TEST(ConfigurationServiceTests, SingleServerIsAlwaysPickedUntilItIsBroken)
{
    FileServerFixture fixture(EmptyRelease(), 1);
    ConfigurationService service;
    ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));

    for (int i = 0; i < 3; ++i) {
        std::int32_t index = -1;
        EXPECT_EQ(service.GetNextServer(index), fixture.ServerBaseUrls()[0]);
        EXPECT_EQ(index, 0);
    }

    service.SetBrokenServer(0);
    // Asked twice, since the refusal has to last and must not depend on the counter.
    for (int i = 0; i < 2; ++i) {
        std::int32_t index = -1;
        try {
            service.GetNextServer(index);
            ADD_FAILURE() << "expected InvalidOperationException";
        } catch (const Common::InvalidOperationException& e) {
            EXPECT_EQ(e.Message(), "No servers available");
        }
        EXPECT_EQ(service.GetUpdaterUrl(), std::nullopt); // no UpdaterUrl: the rotation is not asked
    }
}

TEST(ConfigurationServiceTests, ArgumentAndStateErrors)
{
    ConfigurationService service;
    LogCapture log;

    // The task is not awaited, so the exception has to come straight from the call and not through
    // the task.
    try {
        (void)service.InitializeAsync(std::nullopt);
        ADD_FAILURE() << "expected ArgumentNullException";
    } catch (const Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "configUrl");
    }
    // The rejected call must leave no trace in the service.
    EXPECT_EQ(service.ConfigUrl(), std::nullopt);

    // Nothing loaded yet.
    std::int32_t index = 0;
    EXPECT_THROW(service.GetNextServer(index), Common::InvalidOperationException);
    // Before a load even index 0 is a state error. The range check, tested further down, applies
    // only once there is a server list.
    EXPECT_THROW(service.SetBrokenServer(0), Common::InvalidOperationException);
    EXPECT_THROW(service.CreateStartupCheckList(), Common::InvalidOperationException);
    EXPECT_THROW(service.CreateSoftCheckRegexes(), Common::InvalidOperationException);
    EXPECT_THROW(service.GetStartupArgs(), Common::InvalidOperationException);
    EXPECT_THROW(service.GetUpdaterUrl(), Common::InvalidOperationException);

    // Null, empty and blank text have to give the same error in both methods, six calls in all.
    // This differs from a null configuration URL, which has an exception type of its own.
    for (const std::optional<std::string_view> blank :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{""}, std::optional<std::string_view>{" \t "}}) {
        for (const std::function<void()>& call : std::vector<std::function<void()>>{
                 [&] { service.SetCanRange(blank, true); }, [&] { (void)service.CanRange(blank); }}) {
            try {
                call();
                ADD_FAILURE() << "expected ArgumentException";
            } catch (const Common::ArgumentException& e) {
                EXPECT_EQ(e.Message(), "Server URL cannot be null or empty.");
                EXPECT_EQ(e.ParamName(), "serverUrl");
            }
        }
    }

    FileServerFixture fixture(EmptyRelease(), 2);
    ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));
    // With two servers the valid indices are 0 and 1, so these are the nearest values outside on
    // either side.
    for (std::int32_t bad : {-1, 2}) {
        try {
            service.SetBrokenServer(bad);
            ADD_FAILURE() << "expected ArgumentOutOfRangeException";
        } catch (const Common::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.Message(), "Server index is out of range.");
            EXPECT_EQ(e.ParamName(), "serverIdx");
        }
    }
    EXPECT_TRUE(service.BrokenServers().empty());
    // The capture has run since the start of the test, so none of the refused calls above was
    // logged.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ConfigurationServiceTests, ProbeRecordsAcceptRangesPerEntry)
{
    FileServerFixture fixture(EmptyRelease(), 3);
    const std::string listPath = fixture.ServedPath(fixture.Release().VersionsListUrl());
    // The header value is compared without regard to case, so "BYTES" counts as support.
    const char* values[] = {"BYTES", "none", ""};
    for (std::size_t i = 0; i < 3; ++i) {
        ServerBehaviour behaviour;
        behaviour.AcceptRanges = values[i];
        fixture.Server(i).SetBehaviour(listPath, behaviour);
    }

    ConfigurationService service;
    ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));

    const auto& urls = fixture.ServerBaseUrls();
    EXPECT_TRUE(service.CanRange(urls[0]));
    EXPECT_FALSE(service.CanRange(urls[1]));
    EXPECT_FALSE(service.CanRange(urls[2]));
    // Server 1 is recorded as false, while server 2 has no record at all. CanRange answers false
    // in both cases, so only the map shows the difference.
    EXPECT_EQ(service.RangeSupport(), (std::map<std::string, bool, std::less<>>{{urls[0], true}, {urls[1], false}}));
    for (std::size_t i = 0; i < 3; ++i) {
        const auto requests = fixture.Server(i).RequestsFor(listPath);
        // Server 0 gets the probe and then the download, the others the probe alone. The HEAD
        // request comes first, so the range support is known before the list is fetched.
        ASSERT_EQ(requests.size(), i == 0 ? 2u : 1u) << i; // the versions list comes from server 0
        EXPECT_EQ(requests[0].Method, "HEAD");
    }

    // A value set later replaces what the probe found.
    service.SetCanRange(urls[0], false);
    EXPECT_FALSE(service.CanRange(urls[0]));
}

TEST(ConfigurationServiceTests, EntryWithSpacesIsRequestedTrimmedButUsedAsWritten)
{
    FileServerFixture fixture(ReleaseWithOneVersion(), 2);
    const std::string plain = fixture.ServerBaseUrls()[0];
    // The blanks belong to the entry as the service knows it. They are cut off only for the
    // request, so the trimmed address is an unknown server to CanRange.
    const std::string spaced = "  " + fixture.ServerBaseUrls()[1] + " \t";
    auto config = fixture.Config();
    config["FileServers"] = {plain, spaced};
    fixture.SetConfig(config);
    // The first patch list goes to server 1, which fails it.
    const std::string patchPath = fixture.ServedPath(TestRelease::PatchListPath(1));
    fixture.Server(1).SetBehaviour(patchPath, ServerBehaviour::Fail(404));

    LogCapture log;
    ConfigurationService service;
    ASSERT_TRUE(Initialize(service, "  " + fixture.ConfigUrl() + " "));
    EXPECT_EQ(service.ConfigUrl(), "  " + fixture.ConfigUrl() + " ");

    EXPECT_TRUE(service.CanRange(spaced));
    EXPECT_FALSE(service.CanRange(fixture.ServerBaseUrls()[1]));
    EXPECT_EQ(fixture.Server(1).RequestCount(fixture.ServedPath(fixture.Release().VersionsListUrl())), 1u);
    EXPECT_EQ(fixture.Server(1).RequestCount(patchPath), 1u);
    // After the 404 the same patch list is asked of server 0. One failing server costs a warning
    // and its place in the rotation, not the load.
    EXPECT_EQ(fixture.Server(0).RequestCount(patchPath), 1u);
    EXPECT_THAT(service.BrokenServers(), ElementsAre(1));
    ASSERT_EQ(service.PatchLists().count(1), 1u);

    // As written, its tab escaped as in every log line.
    const std::string logged = "  " + fixture.ServerBaseUrls()[1] + " \\t";
    EXPECT_THAT(log.Lines(), ElementsAre("WRN Failed to fetch patch list for version 1 from " + logged,
                                         "WRN Server " + logged + " is marked as broken"));
    ASSERT_EQ(log.Events().size(), 2u);
    EXPECT_TRUE(log.Events()[0].Exception);
    // The exception goes with the line about the failed request. The line that marks the server
    // has none.
    EXPECT_FALSE(log.Events()[1].Exception);
    EXPECT_THAT(log.Events()[0].ExceptionText, HasSubstr("404"));
}

TEST(ConfigurationServiceTests, RefusedProbeFailsTheWholeInitialization)
{
    FileServerFixture fixture(ReleaseWithOneVersion(), 3);
    const std::string listPath = fixture.ServedPath(fixture.Release().VersionsListUrl());
    ServerBehaviour refuse;
    refuse.RefuseHead = true;
    // The last of three servers refuses HEAD while the other two answer. One refused probe is
    // still enough to fail the load, with no fallback to the remaining servers.
    fixture.Server(2).SetBehaviour(listPath, refuse);

    LogCapture log;
    ConfigurationService service;
    EXPECT_FALSE(Initialize(service, fixture.ConfigUrl()));

    EXPECT_THAT(log.Lines(), ElementsAre("ERR Failed to fetch configuration from " + fixture.ConfigUrl()));
    EXPECT_THAT(log.Events()[0].ExceptionText, HasSubstr("405"));
    // A failed load can leave the service half filled: the configuration was stored before the
    // probe, the versions list never arrived.
    EXPECT_TRUE(service.Configuration().has_value());
    EXPECT_FALSE(service.VersionsList().has_value());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(fixture.Server(i).RequestCount(listPath), 1u) << "only the probe reached server " << i;
}

TEST(ConfigurationServiceTests, VersionsListComesFromTheNextServerAfterAFailure)
{
    TestRelease release = ReleaseWithOneVersion();
    FileServerFixture fixture(release, 2);
    const std::string listPath = fixture.ServedPath(fixture.Release().VersionsListUrl());
    // The JSON breaks off in the middle, so the request itself succeeds and only the reading
    // fails. That too has to send the service on to the next server.
    fixture.Server(0).SetFile(listPath, "{\"CurrentVersion\": 1,");
    auto second = fixture.Release().VersionsListJson();
    // Marks the copy on server 1, so the result tells which server it came from.
    second["CurrentVersion"] = 77;
    fixture.Server(1).SetFile(listPath, second.dump());

    LogCapture log;
    ConfigurationService service;
    ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));

    EXPECT_EQ(service.VersionsList()->CurrentVersion, 77);
    // This is the only line, so server 0 was not marked as broken: that would have logged a
    // warning of its own.
    EXPECT_THAT(log.Lines(), ElementsAre("ERR Failed to download patch list"));
    EXPECT_TRUE(Holds<Common::FlurlHttpException>(log.Events()[0].Exception));
    // The rotation was not used for the versions list.
    EXPECT_EQ(service.ServerCounter(), 1);
}

TEST(ConfigurationServiceTests, NullVersionsListsFromEveryServerGiveFalse)
{
    FileServerFixture fixture(ReleaseWithOneVersion(), 2);
    const std::string listPath = fixture.ServedPath(fixture.Release().VersionsListUrl());
    for (std::size_t i = 0; i < 2; ++i)
        fixture.Server(i).SetFile(listPath, "null");

    LogCapture log;
    ConfigurationService service;
    EXPECT_FALSE(Initialize(service, fixture.ConfigUrl()));

    EXPECT_THAT(log.Lines(), ElementsAre("ERR Failed to load patch lists or download patch list"));
    // The text "null" is valid JSON, so nothing was thrown. The service finds no list on either
    // server and logs the error without an exception.
    EXPECT_FALSE(log.Events()[0].Exception);
    EXPECT_TRUE(log.Events()[0].ExceptionText.empty());
}

TEST(ConfigurationServiceTests, NullPatchListsFromBothServersEndWithNoServersAvailable)
{
    FileServerFixture fixture(ReleaseWithOneVersion(), 2);
    const auto& urls = fixture.ServerBaseUrls();
    const std::string patchPath = fixture.ServedPath(TestRelease::PatchListPath(1));
    for (std::size_t i = 0; i < 2; ++i)
        fixture.Server(i).SetFile(patchPath, "null");

    LogCapture log;
    ConfigurationService service;
    EXPECT_FALSE(Initialize(service, fixture.ConfigUrl()));

    // The first turn gives server 1 and the second server 0. Each answers null and is marked as
    // broken, so the third turn finds no server, and its exception becomes the cause of the last
    // line.
    EXPECT_THAT(log.Lines(), ElementsAre("WRN Patch version 1 from " + urls[1] + " returned null",
                                         "WRN Server " + urls[1] + " is marked as broken",
                                         "WRN Patch version 1 from " + urls[0] + " returned null",
                                         "WRN Server " + urls[0] + " is marked as broken",
                                         "ERR Failed to fetch configuration from " + fixture.ConfigUrl()));
    const auto events = log.Events();
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(events[i].Exception) << i;
    ExpectError<Common::InvalidOperationException>(events[4].Exception, "No servers available");
    EXPECT_TRUE(service.PatchLists().empty());
    // The servers stand in the order in which they were marked, not by index.
    EXPECT_THAT(service.BrokenServers(), ElementsAre(1, 0));
}

TEST(ConfigurationServiceTests, PatchListIsStoredUnderItsOwnVersionId)
{
    TestRelease release = ReleaseWithOneVersion();
    // The document served for version 1 now calls itself 5. The key in PatchLists has to come from
    // the document and not from the versions list that led to it.
    release.PatchJson(1)["VersionId"] = 5;
    FileServerFixture fixture(release, 1);

    ConfigurationService service;
    ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));

    ASSERT_EQ(service.PatchLists().size(), 1u);
    EXPECT_EQ(service.PatchLists().begin()->first, 5);
    EXPECT_EQ(service.PatchLists().begin()->second.VersionId, 5);
}

TEST(ConfigurationServiceTests, BrokenDocumentsFailWithTheConfigurationError)
{
    // A case spoils either the release or a server's answer. Edit changes the release before the
    // fixture is built from it, serve changes the running server afterwards, and a null function
    // means that there is nothing to do at that step.
    struct Case {
        const char* name;
        std::function<void(TestRelease&)> edit;
        std::function<void(FileServerFixture&)> serve;
    };
    const Case cases[] = {
        {"config.json missing", nullptr,
         [](FileServerFixture& f) { f.Server(0).SetBehaviour(f.ServedPath("config.json"), ServerBehaviour::Fail(404)); }},
        {"config.json unreadable", nullptr,
         [](FileServerFixture& f) { f.Server(0).SetFile(f.ServedPath("config.json"), "{\"FileServers\": []"); }},
        {"FileServers null", [](TestRelease& r) { r.ConfigOverrides()["FileServers"] = nullptr; }, nullptr},
        {"VersionsListUrl null", [](TestRelease& r) { r.ConfigOverrides()["VersionsListUrl"] = nullptr; }, nullptr},
        {"Versions null", [](TestRelease& r) { r.VersionsListJson()["Versions"] = nullptr; }, nullptr},
    };
    for (const Case& c : cases) {
        TestRelease release = ReleaseWithOneVersion();
        if (c.edit)
            c.edit(release);
        FileServerFixture fixture(release, 1);
        if (c.serve)
            c.serve(fixture);

        LogCapture log;
        ConfigurationService service;
        EXPECT_FALSE(Initialize(service, fixture.ConfigUrl())) << c.name;
        // A missing, unreadable or incomplete document ends in the same single line. Only the
        // attached exception tells the causes apart.
        EXPECT_THAT(log.Lines(), ElementsAre("ERR Failed to fetch configuration from " + fixture.ConfigUrl())) << c.name;
        EXPECT_FALSE(log.Lines().empty() || log.Events()[0].ExceptionText.empty()) << c.name;
    }
}

TEST(ConfigurationServiceTests, NullConfigurationGivesFalseSilently)
{
    FileServerFixture fixture(ReleaseWithOneVersion(), 1);
    fixture.Server(0).SetFile(fixture.ServedPath("config.json"), "null");

    LogCapture log;
    ConfigurationService service;
    EXPECT_FALSE(Initialize(service, fixture.ConfigUrl()));
    // A null configuration is not logged at all, unlike null versions lists from the servers,
    // which leave an error line.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(service.Configuration().has_value());
}

TEST(ConfigurationServiceTests, UpdaterUrlAndStartupArgsEdgeValues)
{
    TestRelease release = EmptyRelease();
    release.SetUpdater(9, "   ").SetExePath("Game.exe");
    FileServerFixture fixture(release, 2);

    ConfigurationService service;
    ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));

    EXPECT_EQ(service.GetUpdaterUrl(), std::nullopt);
    // A blank updater address counts as none, and the rotation is not asked for a server, so the
    // counter stays at 0.
    EXPECT_EQ(service.ServerCounter(), 0);
    // A path without a folder gives an empty directory, and arguments that are not configured stay
    // absent instead of becoming an empty string.
    EXPECT_EQ(service.GetStartupArgs(), (Models::StartupArgs{"", "Game.exe", std::nullopt}));
    EXPECT_TRUE(service.CreateStartupCheckList().empty()); // no HardCheck patterns

    // "\\" and "/" both separate folders, as on Windows.
    const struct {
        const char* exePath;
        const char* directory;
        const char* fileName;
    } cases[] = {
        {"bin\\game.exe", "bin", "game.exe"},
        {"bin/sub\\game.exe", "bin/sub", "game.exe"},
        {"bin\\sub/game.exe", "bin/sub", "game.exe"},
        {"game.exe", "", "game.exe"},
    };
    for (const auto& c : cases) {
        nlohmann::json config = fixture.Config();
        config["ExePath"] = c.exePath;
        fixture.SetConfig(config);
        // The same service loads again in each round, so its new configuration has to replace the
        // one before.
        ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));
        // The folder in the system's own separators ("bin\\sub" on Windows).
        const std::string directory = std::filesystem::path(c.directory).make_preferred().string();
        EXPECT_EQ(service.GetStartupArgs(), (Models::StartupArgs{directory, c.fileName, std::nullopt})) << c.exePath;
    }
}

TEST(ConfigurationServiceTests, AGamePathThatLeavesTheClientFolderIsRefused)
{
    FileServerFixture fixture(EmptyRelease(), 1);
    ConfigurationService service;
    // These are paths that climb out ("bin/../../Game.exe" goes one folder in and two up),
    // absolute paths, a network share, drive paths with and without a slash, a path without a file
    // name, a Windows device name, and a trailing dot, which Windows drops. The Windows forms are
    // refused on other systems as well.
    for (const char* exePath : {"../Game.exe", "bin/../../Game.exe", "/usr/bin/game", "\\\\server\\share\\Game.exe",
                                "C:\\Games\\Game.exe", "C:Game.exe", "bin/", "bin/con.exe", "Game.exe."}) {
        nlohmann::json config = fixture.Config();
        config["ExePath"] = exePath;
        fixture.SetConfig(config);
        // The load itself accepts such a path. The refusal comes only when the startup arguments
        // are asked for.
        ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));
        EXPECT_THROW(service.GetStartupArgs(), Common::InvalidOperationException) << exePath;
    }
}

TEST(ConfigurationServiceTests, ConcurrentGetNextServerNeverSharesACounterValue)
{
    FileServerFixture fixture(EmptyRelease(), 3);
    ConfigurationService service;
    ASSERT_TRUE(Initialize(service, fixture.ConfigUrl()));

    constexpr int threads = 16;
    constexpr int callsPerThread = 500;
    // Holds the threads until all 16 are ready, so that their calls really overlap.
    std::latch start(threads);
    // One row per thread. Each thread writes only to its own, so the counting needs no lock.
    std::vector<std::array<int, 3>> counts(threads, std::array<int, 3>{});
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < callsPerThread; ++i) {
                std::int32_t index = -1;
                const std::string server = service.GetNextServer(index);
                // The index and the address have to come from the same counter value. The index is
                // checked for its range before it is used on either array.
                if (index < 0 || index > 2 || server != fixture.ServerBaseUrls()[index]) {
                    ++mismatches;
                    continue;
                }
                ++counts[t][index];
            }
        });
    }
    // The rows may be read only after the join, when no thread writes to them any more.
    for (auto& worker : workers)
        worker.join();

    constexpr int total = threads * callsPerThread;
    EXPECT_EQ(mismatches.load(), 0);
    // 16 threads with 500 calls make 8000. A lost increment would leave the counter below that.
    EXPECT_EQ(service.ServerCounter(), total);
    // Counter values 1..total, each handed out once, give exactly this spread over the servers.
    std::array<int, 3> perServer{};
    for (const auto& c : counts)
        for (int i = 0; i < 3; ++i)
            perServer[i] += c[i];
    // Of the values 1 to 8000, 2666 are divisible by 3 and fall on server 0, while servers 1 and 2
    // get 2667 each.
    std::array<int, 3> expected{};
    for (int value = 1; value <= total; ++value)
        ++expected[value % 3];
    EXPECT_EQ(perServer, expected);
}
