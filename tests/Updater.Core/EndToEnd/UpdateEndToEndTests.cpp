// Whole updates of a real client folder from real HTTP servers: the configuration is loaded with
// ConfigurationService::InitializeAsync and the folder brought up to date with
// UpdaterService::ExecuteUpdate, through the check, download and decompress pipelines.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/ILogSink.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Logging/LogLevel.h"
#include "Updater.Core/Models/UpdaterEvent.h"
#include "Updater.Core/Pipelines/DecompressPipeline.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"
#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Support/Deadline.h"
#include "Support/FileServerFixture.h"
#include "Support/HeldTransfer.h"
#include "Support/LogCapture.h"
#include "Support/NginxServer.h"
#include "Support/ReleaseFolder.h"
#include "Support/TempDir.h"
#include "Support/TestRelease.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Updater::Core::Common::OperationCanceledException;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::LogLevel;
using Updater::Core::Models::PipelineType;
using Updater::Core::Models::UpdaterEvent;
using Updater::Core::Models::UpdaterEventType;
using Updater::Core::Services::Implementations::ConfigurationService;
using Updater::Core::Services::Implementations::UpdaterService;
using namespace TestSupport;

namespace {

constexpr std::int64_t RangeSize = 10 * 1024 * 1024;

// Two versions: the second replaces one file of the first and adds the large ones. The ranged file
// is incompressible, so that its download is above one 10 MiB range. The chunks' Ids are neither
// their positions nor in list order.
const TestRelease& SampleRelease()
{
    static const TestRelease release = [] {
        TestRelease r;
        r.AddVersion(1, {{.Path = "Game.exe", .Size = 70000, .Seed = 1},
                         {.Path = "bin/engine.dll", .Size = 150000, .Seed = 2},
                         {.Path = "readme.txt", .Contents = std::string("first version\n")}});
        r.AddVersion(2, {{.Path = "readme.txt", .Contents = std::string("second version, longer text\n")},
                         {.Path = "data/big.pak", .Size = RangeSize + 300000, .Seed = 3},
                         {.Path = "data/chunked.bin", .Size = 400000, .Seed = 4, .ChunkCount = 4, .ChunkIds = {7, 5, 9, 6}},
                         {.Path = "data/members.txt", .Contents = std::string(90000, 'm') + "tail", .GzipMembers = 3},
                         {.Path = "data/empty.txt", .Contents = std::string()}});
        return r;
    }();
    return release;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& contents)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// The client files, relative path to contents, without the work folder ".updater".
std::map<std::string, std::string> ClientFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == ".updater") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files[it->path().lexically_relative(folder).generic_string()] = ReadFile(it->path());
    }
    return files;
}

// Waits for a run and gives the message of the I/O error it ended with, "" when it ended normally.
std::string FailureOf(QFuture<void> run)
{
    try {
        TestSupport::Await(std::move(run), "the update run");
        return {};
    } catch (const Updater::Core::Common::IOException& error) {
        return error.Message();
    }
}

std::shared_ptr<ConfigurationService> LoadConfiguration(const std::string& configUrl)
{
    auto configuration = std::make_shared<ConfigurationService>();
    EXPECT_TRUE(TestSupport::Await(configuration->InitializeAsync(configUrl), "the configuration"));
    return configuration;
}

// Every event the service publishes while it lives, from whichever thread.
class EventRecorder {
public:
    explicit EventRecorder(UpdaterService& service)
        : subscription_(service.Events().Subscribe([this](const UpdaterEvent& event) {
              std::lock_guard lock(mutex_);
              events_.push_back(event);
          }))
    {
    }

    std::vector<UpdaterEvent> Events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<UpdaterEvent> Of(UpdaterEventType type, PipelineType pipeline) const
    {
        std::vector<UpdaterEvent> found;
        for (const auto& event : Events())
            if (event.EventType == type && event.PipelineType == pipeline)
                found.push_back(event);
        return found;
    }
    std::int64_t ProgressBytes(PipelineType pipeline) const
    {
        std::int64_t sum = 0;
        for (const auto& event : Of(UpdaterEventType::PipelineProgress, pipeline))
            sum += event.ProcessedSize;
        return sum;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<UpdaterEvent> events_;
    Updater::Core::Common::Subscription subscription_;
};

std::size_t DownloadRequests(HttpTestServer& server)
{
    std::size_t count = 0;
    for (const auto& request : server.Requests())
        if (request.Path.find("/files/") != std::string::npos)
            ++count;
    return count;
}

struct UpdateFixture {
    // beforeLoad, when given, changes how the servers answer before the configuration is loaded.
    explicit UpdateFixture(TestRelease release = SampleRelease(), std::size_t servers = 1,
                           const std::function<void(FileServerFixture&)>& beforeLoad = {})
        : files(std::move(release), servers), configuration(LoadConfiguration(Prepared(files, beforeLoad).ConfigUrl())),
          service(configuration)
    {
        fs::create_directories(client);
    }

    void Update(std::int32_t fromVersion = 0, std::stop_token token = {})
    {
        TestSupport::Await(service.ExecuteUpdate(client.string(), fromVersion, token), "the update run");
    }
    // An update that must end with files not brought current: the error's message.
    std::string FailedUpdate(std::int32_t fromVersion = 0)
    {
        return FailureOf(service.ExecuteUpdate(client.string(), fromVersion));
    }
    // The path on the servers of a file's download.
    std::string Served(std::int32_t version, const std::string& path) const
    {
        return files.ServedPath(files.Release().File(version, path).DownloadUrl);
    }

    TempDir temp;
    fs::path client = temp / "client";
    FileServerFixture files;
    std::shared_ptr<ConfigurationService> configuration;
    UpdaterService service;

private:
    static FileServerFixture& Prepared(FileServerFixture& files, const std::function<void(FileServerFixture&)>& change)
    {
        if (change)
            change(files);
        return files;
    }
};

} // namespace

TEST(UpdateEndToEndTests, EmptyFolderReachesLatestVersionAndSecondRunDownloadsNothing)
{
    UpdateFixture f;
    f.Update();

    EXPECT_EQ(ClientFiles(f.client), f.files.Release().ExpectedClientFiles());
    // The large download came in 10 MiB ranges, the chunked one piece by piece.
    const auto ranged = f.files.Server(0).RequestsFor(f.Served(2, "data/big.pak"));
    ASSERT_EQ(ranged.size(), 2u);
    std::vector<std::string> ranges = {ranged[0].Header("Range").value_or(""), ranged[1].Header("Range").value_or("")};
    std::sort(ranges.begin(), ranges.end());
    const auto downloadSize = f.files.Release().File(2, "data/big.pak").Download->size();
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-10485759",
                                                "bytes=10485760-" + std::to_string(downloadSize - 1)}));
    // One request per listed chunk, named by its Id, not its position.
    const auto& chunked = f.files.Release().File(2, "data/chunked.bin");
    EXPECT_EQ(f.files.Server(0).RequestCount(f.Served(2, "data/chunked.bin")), 0u);
    for (const auto& chunk : chunked.Chunks)
        EXPECT_EQ(f.files.Server(0).RequestCount(
                      f.files.ServedPath(chunked.DownloadUrl + "/" + std::to_string(chunk.Id) + ".chunk")),
                  1u);
    const std::string chunkFolder = f.Served(2, "data/chunked.bin") + "/";
    const auto allRequests = f.files.Server(0).Requests();
    EXPECT_EQ(std::count_if(allRequests.begin(), allRequests.end(),
                            [&](const RecordedRequest& request) { return request.Path.starts_with(chunkFolder); }),
              static_cast<std::ptrdiff_t>(chunked.Chunks.size()));
    // Only the latest version of a file is fetched.
    EXPECT_EQ(f.files.Server(0).RequestCount(f.Served(1, "readme.txt")), 0u);

    f.files.Server(0).ClearRequests();
    f.Update();
    EXPECT_EQ(f.files.Server(0).Requests().size(), 0u);
    EXPECT_EQ(ClientFiles(f.client), f.files.Release().ExpectedClientFiles());
}

TEST(UpdateEndToEndTests, StartupCheckRepairsOnlyHardCheckFilesAcrossVersions)
{
    TestRelease release;
    release.SetHardCheck({"*.exe"});
    release.AddVersion(1, {{.Path = "Game.exe", .Size = 5000, .Seed = 10}, {.Path = "data/a.bin", .Size = 100}});
    release.AddVersion(2, {{.Path = "bin/Tool.exe", .Size = 3000, .Seed = 11}});
    UpdateFixture f(release);
    // Same size, other bytes: only the checksum finds it.
    WriteFile(f.client / "Game.exe", std::string(5000, 'x'));

    TestSupport::Await(f.service.ExecuteStartupCheck(f.client.string()), "the start-up check");

    auto expected = release.ExpectedClientFiles();
    expected.erase("data/a.bin");
    EXPECT_EQ(ClientFiles(f.client), expected);
}

// A soft-check file is the player's once it exists: whatever its size and bytes, it is neither
// read nor fetched. A missing one is fetched, and files outside the patterns are checked as usual.
TEST(UpdateEndToEndTests, SoftCheckFilesThatExistAreKeptAndMissingOnesFetched)
{
    TestRelease release;
    release.SetSoftCheck({"settings/*.ini"});
    release.AddVersion(1, {{.Path = "Game.exe", .Contents = std::string("the game, first version\n")},
                           {.Path = "settings/user.ini", .Contents = std::string("volume=5\n")},
                           {.Path = "settings/keys.ini", .Contents = std::string("jump=space\n")}});
    release.AddVersion(2, {{.Path = "settings/user.ini", .Contents = std::string("volume=7\nmusic=on\n")}});
    UpdateFixture f(release);
    const std::string edited = "volume=11\nname=edited by the player\n";
    WriteFile(f.client / "settings/user.ini", edited);
    WriteFile(f.client / "Game.exe", "an older game");

    LogCapture log;
    f.Update();

    auto expected = release.ExpectedClientFiles();
    expected["settings/user.ini"] = edited;
    EXPECT_EQ(ClientFiles(f.client), expected);
    EXPECT_EQ(f.files.Server(0).RequestCount(f.Served(1, "settings/user.ini")), 0u);
    EXPECT_EQ(f.files.Server(0).RequestCount(f.Served(2, "settings/user.ini")), 0u);
    EXPECT_EQ(f.files.Server(0).RequestCount(f.Served(1, "settings/keys.ini")), 1u);
    EXPECT_EQ(DownloadRequests(f.files.Server(0)), 2u);
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty()) << log.AllText();
}

// A file server that fails while the patch lists load is marked broken and left out of the run:
// every kind of download (whole, ranged, chunked) comes from the other one.
TEST(UpdateEndToEndTests, ServerThatDiesWhileThePatchListsLoadGetsNoFileRequest)
{
    LogCapture log;
    UpdateFixture f(SampleRelease(), 2, [](FileServerFixture& files) {
        // Server 1 answers the probe of its versions list, then fails every request.
        files.Server(1).SetDefaultBehaviour(ServerBehaviour::Fail(503));
        files.Server(1).SetBehaviour(files.ServedPath(files.Release().VersionsListUrl()), ServerBehaviour{});
    });
    const auto& urls = f.files.ServerBaseUrls();
    ASSERT_EQ(f.configuration->BrokenServers(), std::vector<std::int32_t>{1});
    ASSERT_TRUE(f.configuration->CanRange(urls[0]));

    EXPECT_NO_THROW(f.Update());

    EXPECT_EQ(ClientFiles(f.client), f.files.Release().ExpectedClientFiles());
    EXPECT_EQ(DownloadRequests(f.files.Server(1)), 0u);
    EXPECT_EQ(f.files.Server(1).Requests().size(), 2u);  // the probe and one patch list
    EXPECT_EQ(f.files.Server(0).RequestsFor(f.Served(2, "data/big.pak")).size(), 2u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Server " + urls[1] + " is marked as broken"), 1);
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty()) << log.AllText();
}

TEST(UpdateEndToEndTests, CorruptGzipIsLoggedLeavesTargetAndNextRunRepairsIt)
{
    TestRelease release;
    release.AddVersion(1, {{.Path = "a/broken.bin", .Size = 50000, .Seed = 5},
                           {.Path = "b/fine.bin", .Size = 60000, .Seed = 6}});
    // The broken download passes its own checksum (the list was made for these bytes), but is no
    // deflate data behind its gzip header.
    const auto& good = release.File(1, "a/broken.bin");
    const std::string corrupt = good.Download->substr(0, 10) + std::string(4000, '\xFF');
    const nlohmann::json goodList = release.PatchJson(1);
    for (auto& entry : release.PatchJson(1)["Files"])
        if (entry["Path"] == "a/broken.bin") {
            entry["DownloadHash"] = TestRelease::HashText(TestRelease::Crc(corrupt));
            entry["DownloadSize"] = corrupt.size();
        }
    UpdateFixture setup(release);
    setup.files.Server(0).SetFile(setup.Served(1, "a/broken.bin"), corrupt);
    // Not the right size: the check wants it fetched, and it must survive the failed run.
    WriteFile(setup.client / "a/broken.bin", "old contents");

    LogCapture log;
    auto configuration = LoadConfiguration(setup.files.ConfigUrl());
    UpdaterService service(configuration);
    EXPECT_EQ(FailureOf(service.ExecuteUpdate(setup.client.string(), 0)), "Files not brought up to date: 1 (a/broken.bin)");

    EXPECT_EQ(log.Count(LogLevel::Error, "Failed to decompress file a/broken.bin"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Files not brought up to date: 1 (a/broken.bin)"), 1);
    EXPECT_EQ(ReadFile(setup.client / "a/broken.bin"), "old contents");
    EXPECT_EQ(ReadFile(setup.client / "b/fine.bin"), *release.File(1, "b/fine.bin").Contents);
    EXPECT_FALSE(fs::exists(setup.client / ".updater/a/broken.bin.tmp"));

    // The servers publish the repaired file; the next run (with the configuration loaded anew)
    // fetches and installs it.
    setup.files.Server(0).SetFile(setup.Served(1, "a/broken.bin"), good.Download);
    setup.files.Server(0).SetFile(setup.files.ServedPath(TestRelease::PatchListPath(1)), goodList.dump());
    UpdaterService repair(LoadConfiguration(setup.files.ConfigUrl()));
    TestSupport::Await(repair.ExecuteUpdate(setup.client.string(), 0), "the repair run");
    EXPECT_EQ(ClientFiles(setup.client), release.ExpectedClientFiles());
}

TEST(UpdateEndToEndTests, DroppedBodiesAreRetriedOrLeftForTheNextRun)
{
    TestRelease release;
    release.AddVersion(1, {{.Path = "once.bin", .Size = 200000, .Seed = 7},
                           {.Path = "always.bin", .Size = 200000, .Seed = 8},
                           {.Path = "steady.bin", .Size = 1000, .Seed = 9}});
    UpdateFixture f(release);
    auto drop = [](int times) {
        ServerBehaviour behaviour;
        behaviour.DropAfter = 1000;
        behaviour.Times = times;
        return behaviour;
    };
    f.files.Server(0).SetBehaviour(f.Served(1, "once.bin"), drop(1));
    f.files.Server(0).SetBehaviour(f.Served(1, "always.bin"), drop(3));

    LogCapture log;
    EXPECT_EQ(f.FailedUpdate(), "Files not brought up to date: 1 (always.bin)");
    EXPECT_EQ(log.Count(LogLevel::Error, "Files not brought up to date: 1 (always.bin)"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Failed to download file once.bin, attempt 1/3"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Failed to download file once.bin, attempt 2/3"), 0);
    for (const char* attempt : {"1/3", "2/3", "3/3"})
        EXPECT_EQ(log.Count(LogLevel::Error, std::string("Failed to download file always.bin, attempt ") + attempt), 1);
    auto expected = release.ExpectedClientFiles();
    expected.erase("always.bin");
    EXPECT_EQ(ClientFiles(f.client), expected);

    f.files.Server(0).ClearRequests();
    f.Update();
    EXPECT_EQ(ClientFiles(f.client), release.ExpectedClientFiles());
    EXPECT_EQ(DownloadRequests(f.files.Server(0)), 1u);  // only the file that was missing
}

TEST(UpdateEndToEndTests, WholeFileAnswerToRangeRequestFailsThatFile)
{
    UpdateFixture f;
    ServerBehaviour ignoreRange;
    ignoreRange.IgnoreRange = true;
    f.files.Server(0).SetBehaviour(f.Served(2, "data/big.pak"), ignoreRange);

    LogCapture log;
    EXPECT_EQ(f.FailedUpdate(), "Files not brought up to date: 1 (data/big.pak)");

    // Every part holds the download's first bytes, so the joined data breaks the deflate stream at
    // the second part, before the checksum of the output could be compared.
    EXPECT_EQ(log.Count(LogLevel::Error, "Failed to decompress file data/big.pak"), 1) << log.AllText();
    EXPECT_EQ(log.Count(LogLevel::Error, "CRC32 checksum mismatch for file data/big.pak"), 0);
    EXPECT_FALSE(fs::exists(f.client / ".updater/data/big.pak.tmp"));
    auto expected = f.files.Release().ExpectedClientFiles();
    expected.erase("data/big.pak");
    EXPECT_EQ(ClientFiles(f.client), expected);
}

TEST(UpdateEndToEndTests, CancellationDuringDownloadEndsRunCancelledWithoutHalfWrittenTargets)
{
    TestSupport::LongStallLimit stallLimit; // only the stop can end the held download
    UpdateFixture f;
    // The large file hangs, so the download cannot end before the stop request.
    f.files.Server(0).SetBehaviour(f.Served(2, "data/big.pak"), ServerBehaviour::Delayed(TestSupport::HoldTime));
    std::stop_source stop;
    std::atomic<bool> stopped{false};
    std::atomic<int> finishesAfterStop{0};
    auto subscription = f.service.Events().Subscribe([&](const UpdaterEvent& event) {
        if (stopped && event.EventType == UpdaterEventType::PipelineFinish
            && event.PipelineType == PipelineType::Download)
            ++finishesAfterStop;
        if (event.EventType == UpdaterEventType::PipelineProgress && event.PipelineType == PipelineType::Download
            && !stopped.exchange(true))
            stop.request_stop();
    });

    EXPECT_THROW(f.Update(0, stop.get_token()), OperationCanceledException);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(finishesAfterStop, 0);
    const auto expected = f.files.Release().ExpectedClientFiles();
    for (const auto& [path, contents] : ClientFiles(f.client)) {
        ASSERT_TRUE(expected.contains(path)) << path;
        EXPECT_EQ(contents, expected.at(path)) << path;
    }
    EXPECT_FALSE(fs::exists(f.client / "data/big.pak"));
}

TEST(UpdateEndToEndTests, ListenerSeesEachRunsEventsInOrder)
{
    UpdateFixture f;
    const auto& release = f.files.Release();
    EventRecorder recorder(f.service);

    auto run = f.service.ExecuteUpdate(f.client.string(), 0);
    // The start event is published on the calling thread, before the task is handed back.
    EXPECT_EQ(recorder.Of(UpdaterEventType::PipelineStart, PipelineType::Check).size(), 1u);
    TestSupport::Await(run, "the update run");

    std::int64_t installed = 0;
    std::int64_t downloaded = 0;
    const auto expected = release.ExpectedClientFiles();
    for (const auto& [path, contents] : expected) {
        const auto& later = release.Files(2);
        const bool inSecond =
            std::any_of(later.begin(), later.end(), [&](const auto& file) { return file.Path == path; });
        installed += static_cast<std::int64_t>(contents.size());
        downloaded += static_cast<std::int64_t>(release.File(inSecond ? 2 : 1, path).Download->size());
    }
    const auto files = static_cast<std::int32_t>(expected.size());

    const auto events = recorder.Events();
    auto position = [&](UpdaterEventType type, PipelineType pipeline) {
        return std::find_if(events.begin(), events.end(), [&](const UpdaterEvent& e) {
                   return e.EventType == type && e.PipelineType == pipeline;
               }) - events.begin();
    };
    const auto starts = recorder.Of(UpdaterEventType::PipelineStart, PipelineType::Check);
    const auto checkFinishes = recorder.Of(UpdaterEventType::PipelineFinish, PipelineType::Check);
    const auto downloadFinishes = recorder.Of(UpdaterEventType::PipelineFinish, PipelineType::Download);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(checkFinishes.size(), 1u);
    ASSERT_EQ(downloadFinishes.size(), 1u);
    EXPECT_EQ(starts[0].TotalSize, installed);  // nothing local yet: the listed sizes
    EXPECT_EQ(starts[0].FilesCount, files);
    EXPECT_EQ(checkFinishes[0].TotalSize, downloaded);
    EXPECT_EQ(checkFinishes[0].FilesCount, files);
    EXPECT_EQ(downloadFinishes[0].TotalSize, installed);
    EXPECT_EQ(downloadFinishes[0].FilesCount, files);
    EXPECT_LT(position(UpdaterEventType::PipelineFinish, PipelineType::Check),
              position(UpdaterEventType::PipelineFinish, PipelineType::Download));
    // No event announces the download or decompress phases, nor the end of decompression.
    EXPECT_TRUE(recorder.Of(UpdaterEventType::PipelineStart, PipelineType::Download).empty());
    EXPECT_TRUE(recorder.Of(UpdaterEventType::PipelineStart, PipelineType::Decompress).empty());
    EXPECT_TRUE(recorder.Of(UpdaterEventType::PipelineFinish, PipelineType::Decompress).empty());
    // Progress carries step sizes, which add up to each phase's total.
    EXPECT_EQ(recorder.ProgressBytes(PipelineType::Check), installed);
    EXPECT_EQ(recorder.ProgressBytes(PipelineType::Download), downloaded);
    EXPECT_EQ(recorder.ProgressBytes(PipelineType::Decompress), installed);
    for (const auto& event : events) {
        if (event.EventType != UpdaterEventType::PipelineProgress) {
            EXPECT_FALSE(event.FileName.has_value());
            continue;
        }
        ASSERT_TRUE(event.FileName.has_value());
        EXPECT_TRUE(expected.contains(*event.FileName)) << *event.FileName;
        EXPECT_EQ(event.TotalSize, 0);
        EXPECT_EQ(event.FilesCount, 0);
        EXPECT_GE(event.ProgressPercentage, 0);
        EXPECT_LE(event.ProgressPercentage, 100);
    }

    // Everything current: check events only, a finish with 0 and 0, no download finish.
    recorder.Clear();
    f.Update();
    ASSERT_EQ(recorder.Of(UpdaterEventType::PipelineStart, PipelineType::Check).size(), 1u);
    const auto current = recorder.Of(UpdaterEventType::PipelineFinish, PipelineType::Check);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].TotalSize, 0);
    EXPECT_EQ(current[0].FilesCount, 0);
    EXPECT_EQ(recorder.ProgressBytes(PipelineType::Check), installed);
    EXPECT_EQ(recorder.Events().size(),
              2 + recorder.Of(UpdaterEventType::PipelineProgress, PipelineType::Check).size());

    // One file to fetch, and it never arrives: a check finish for it, no download finish.
    fs::remove(f.client / "Game.exe");
    f.files.Server(0).SetBehaviour(f.Served(1, "Game.exe"), ServerBehaviour::Fail(404));
    recorder.Clear();
    LogCapture log;
    EXPECT_EQ(f.FailedUpdate(), "Files not brought up to date: 1 (Game.exe)");
    const auto missing = recorder.Of(UpdaterEventType::PipelineFinish, PipelineType::Check);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].FilesCount, 1);
    EXPECT_TRUE(recorder.Of(UpdaterEventType::PipelineFinish, PipelineType::Download).empty());
    EXPECT_TRUE(recorder.Of(UpdaterEventType::PipelineProgress, PipelineType::Decompress).empty());
    EXPECT_EQ(log.Count(LogLevel::Error, "Failed to download file Game.exe, attempt 3/3"), 1);

    // An update from the latest version has nothing to do and publishes nothing.
    recorder.Clear();
    auto latest = f.service.ExecuteUpdate(f.client.string(), 2);
    EXPECT_TRUE(latest.isFinished());
    TestSupport::Await(latest, "the latest run");
    EXPECT_TRUE(recorder.Events().empty());
}

TEST(UpdateEndToEndTests, PatchListCannotPlaceFilesOutsideClientFolder)
{
    TempDir temp;
    const fs::path client = temp / "client";
    const std::string unsafePaths[] = {"../outside.txt", (temp / "absolute.txt").string(), "bin/../../up.txt"};
    for (const auto& unsafe : unsafePaths) {
        SCOPED_TRACE(unsafe);
        TestRelease release;
        release.AddVersion(1, {{.Path = "inside.txt", .Contents = std::string("inside")},
                               {.Path = "unsafe.txt", .Contents = std::string("placed elsewhere")}});
        for (auto& entry : release.PatchJson(1)["Files"])
            if (entry["Path"] == "unsafe.txt")
                entry["Path"] = unsafe;
        FileServerFixture files(release);
        UpdaterService service(LoadConfiguration(files.ConfigUrl()));
        fs::create_directories(client);

        // The entry is refused and logged; the rest of the run goes on, and the run fails.
        LogCapture log;
        EXPECT_EQ(FailureOf(service.ExecuteUpdate(client.string(), 0)), "Files not brought up to date: 1 (" + unsafe + ")");

        EXPECT_EQ(log.Count(LogLevel::Error, "Unsafe path refused for file " + unsafe), 1) << log.AllText();
        EXPECT_EQ(ClientFiles(client), (std::map<std::string, std::string>{{"inside.txt", "inside"}}));
        for (const auto& item : fs::recursive_directory_iterator(temp.Path()))
            EXPECT_EQ(*item.path().lexically_relative(temp.Path()).begin(), "client") << item.path();
        fs::remove_all(client);
    }
}

// Patch lists whose sizes cannot be real: the entry is refused and logged like an unsafe path, the
// rest of the run goes on, the run fails, and the events carry only the sizes of real files.
TEST(UpdateEndToEndTests, PatchListWithImpossibleSizesRefusesThatFile)
{
    static constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
    } cases[] = {
        {"DownloadSize at the limit", [](nlohmann::json& e) { e["DownloadSize"] = Max; }},
        {"DownloadSize just below the limit", [](nlohmann::json& e) { e["DownloadSize"] = Max - RangeSize + 1; }},
        {"DownloadSize negative", [](nlohmann::json& e) { e["DownloadSize"] = -5; }},
        {"DownloadSize at the lower limit", [](nlohmann::json& e) { e["DownloadSize"] = Min; }},
        {"Size at the limit", [](nlohmann::json& e) { e["Size"] = Max; }},
        {"Size negative", [](nlohmann::json& e) { e["Size"] = -1; }},
        {"both at the limit", [](nlohmann::json& e) { e["Size"] = e["DownloadSize"] = Max; }},
        {"a chunk at the limit",
         [](nlohmann::json& e) { e["Chunks"] = nlohmann::json::array({{{"Id", 0}, {"Hash", "1"}, {"Size", Max}}}); }},
        {"chunks adding up past the limit",
         [](nlohmann::json& e) {
             e["Chunks"] = nlohmann::json::array(
                 {{{"Id", 0}, {"Hash", "1"}, {"Size", Max / 2 + 1}}, {{"Id", 1}, {"Hash", "2"}, {"Size", Max / 2 + 1}}});
         }},
        {"a negative chunk",
         [](nlohmann::json& e) { e["Chunks"] = nlohmann::json::array({{{"Id", 0}, {"Hash", "1"}, {"Size", -1}}}); }},
    };
    TempDir temp;
    const fs::path client = temp / "client";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRelease release;
        release.AddVersion(1, {{.Path = "inside.txt", .Contents = std::string("inside")},
                               {.Path = "huge.bin", .Contents = std::string("not real")}});
        for (auto& entry : release.PatchJson(1)["Files"])
            if (entry["Path"] == "huge.bin")
                c.change(entry);
        FileServerFixture files(release);
        UpdaterService service(LoadConfiguration(files.ConfigUrl()));
        EventRecorder recorder(service);
        fs::create_directories(client);

        LogCapture log;
        EXPECT_EQ(FailureOf(service.ExecuteUpdate(client.string(), 0)), "Files not brought up to date: 1 (huge.bin)");

        EXPECT_EQ(log.Count(LogLevel::Error, "Impossible size refused for file huge.bin"), 1) << log.AllText();
        EXPECT_EQ(ClientFiles(client), (std::map<std::string, std::string>{{"inside.txt", "inside"}}));
        const auto start = recorder.Of(UpdaterEventType::PipelineStart, PipelineType::Check);
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(start[0].TotalSize, 6);
        EXPECT_EQ(recorder.ProgressBytes(PipelineType::Check), 6);
        const auto found = recorder.Of(UpdaterEventType::PipelineFinish, PipelineType::Check);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].FilesCount, 1);
        fs::remove_all(client);
    }
}

TEST(UpdateEndToEndTests, FullUpdateFromNginx)
{
    ASSERT_TRUE(NginxServer::Available())
        << "nginx (/usr/sbin/nginx) is not installed: the Debian package nginx-light has it (scripts/install-deps.sh)";
    const TestRelease& release = SampleRelease();
    TempDir temp;
    NginxServer server(temp / "www");
    ReleaseFolder::Write(release, temp / "www", {server.BaseUrl()});
    const fs::path client = temp / "client";
    fs::create_directories(client);

    auto configuration = LoadConfiguration(server.Url("config.json"));
    EXPECT_TRUE(configuration->CanRange(server.BaseUrl()));
    UpdaterService service(configuration);
    TestSupport::Await(service.ExecuteUpdate(client.string(), 0), "the update run");

    EXPECT_EQ(ClientFiles(client), release.ExpectedClientFiles());
    const auto& big = release.File(2, "data/big.pak");
    const auto log = server.AccessLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "HEAD /versions.json 200 0 \"-\""), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "GET /" + big.DownloadUrl + " 206 10485760 \"bytes=0-10485759\""),
              log.end());
}

// The decoder reads the joined chunks in blocks; chunks that end just inside such a block make the
// part streams give short reads, and no byte may be lost to them.
TEST(UpdateEndToEndTests, ChunkedFileWhosePartsEndInsideADecoderReadIsInstalled)
{
    constexpr auto decoderRead = static_cast<std::int64_t>(Updater::Core::Pipelines::DecompressPipeline::InputBufferSize);
    TestRelease release;
    release.AddVersion(1, {{.Path = "data/parts.bin", .Size = 600'000, .Seed = 21, .ChunkSize = decoderRead - 100}});
    ASSERT_GE(release.File(1, "data/parts.bin").Chunks.size(), 4u);
    UpdateFixture f(release);
    LogCapture log;
    f.Update();
    EXPECT_EQ(ClientFiles(f.client), release.ExpectedClientFiles());
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty()) << log.AllText();
}

// A verified file replaces its target with one rename; where the target lies on another file
// system it is copied next to the target first.
TEST(UpdateEndToEndTests, VerifiedFileReplacesTargetAcrossFileSystems)
{
    const fs::path shm = "/dev/shm";
    TempDir probe;
    struct stat tmpInfo {}, shmInfo {};
    if (::stat(shm.c_str(), &shmInfo) != 0 || ::stat(probe.Path().c_str(), &tmpInfo) != 0 ||
        shmInfo.st_dev == tmpInfo.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";

    TestRelease release;
    release.AddVersion(1, {{.Path = "linked/lib.dll", .Size = 30'000, .Seed = 22},
                           {.Path = "plain.txt", .Contents = std::string("plain")}});
    UpdateFixture f(release);
    std::string pattern = (shm / "launcher-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path other = pattern;
    struct Remove {
        fs::path path;
        ~Remove() { std::error_code ignored; fs::remove_all(path, ignored); }
    } removeOther{other};
    fs::create_directory_symlink(other, f.client / "linked");
    WriteFile(other / "lib.dll", "old library");

    LogCapture log;
    f.Update();

    EXPECT_EQ(ReadFile(other / "lib.dll"), *release.File(1, "linked/lib.dll").Contents);
    EXPECT_EQ(ReadFile(f.client / "plain.txt"), "plain");
    std::vector<fs::path> besideTarget;
    for (const auto& entry : fs::directory_iterator(other))
        besideTarget.push_back(entry.path().filename());
    EXPECT_EQ(besideTarget, std::vector<fs::path>{"lib.dll"});
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty()) << log.AllText();
}

// When the move into place fails, the target is untouched and the verified temporary file is kept.
TEST(UpdateEndToEndTests, AFailedMoveLeavesTheTargetAndKeepsTheVerifiedFile)
{
    TestRelease release;
    release.AddVersion(1, {{.Path = "blocked.dat", .Size = 1000, .Seed = 23},
                           {.Path = "plain.txt", .Contents = std::string("plain")}});
    UpdateFixture f(release);
    // A folder with contents stands where blocked.dat goes: no move can replace it.
    WriteFile(f.client / "blocked.dat/keep.txt", "keep");

    LogCapture log;
    EXPECT_EQ(f.FailedUpdate(), "Files not brought up to date: 1 (blocked.dat)");

    EXPECT_EQ(ReadFile(f.client / "plain.txt"), "plain");
    EXPECT_EQ(ReadFile(f.client / "blocked.dat/keep.txt"), "keep");
    EXPECT_EQ(ReadFile(f.client / ".updater/blocked.dat.tmp"), *release.File(1, "blocked.dat").Contents);
    EXPECT_EQ(log.Count(LogLevel::Error, "Failed to move file to target location"), 1) << log.AllText();
}

// A part folder that cannot be created ends the download input with an error while the check
// still hands on files: the run still ends, with that error logged and as its outcome.
TEST(UpdateEndToEndTests, PartFolderThatCannotBeCreatedEndsTheRunWithItsError)
{
    // Every element a safe name, the whole path longer than a file system takes.
    std::string tooLong = "0";
    for (int i = 0; i < 20; ++i)
        tooLong += "/" + std::string(250, 'd');
    std::vector<ClientFile> files = {
        {.Path = tooLong + "/x.bin", .Size = 1000, .Seed = 25, .DownloadUrl = std::string("files/x.bin.gz")}};
    for (int i = 0; i < 40; ++i)
        files.push_back({.Path = "data/f" + std::to_string(i) + ".bin", .Size = 1'000'000, .Seed = 26u + i});
    TestRelease release;
    release.AddVersion(1, files);
    UpdateFixture f(release);
    // Right sizes, wrong bytes: the check reads them all, and hands them on after the first file.
    for (int i = 0; i < 40; ++i)
        WriteFile(f.client / ("data/f" + std::to_string(i) + ".bin"), std::string(1'000'000, 'x'));
    LogCapture log;
    EXPECT_THROW(f.Update(), std::filesystem::filesystem_error);
    EXPECT_EQ(log.Count(LogLevel::Error, "Update run failed in " + f.client.string()), 1) << log.AllText();
}

// A run in which files were not brought current ends with an error naming how many and the first
// few, logged once by the updater service; the start-up check likewise.
TEST(UpdateEndToEndTests, RunsThatLeaveFilesNotCurrentFailNamingThem)
{
    TestRelease release;
    release.SetHardCheck({"*.exe"});
    std::vector<ClientFile> files = {{.Path = "Game.exe", .Size = 2000, .Seed = 30},
                                     {.Path = "ok.txt", .Contents = std::string("ok")}};
    for (int i = 1; i <= 6; ++i)
        files.push_back({.Path = "data/f" + std::to_string(i) + ".bin", .Size = 500, .Seed = 30u + i});
    release.AddVersion(1, files);
    UpdateFixture f(release);
    for (const auto& file : release.Files(1))
        if (file.Path != "ok.txt")
            f.files.Server(0).SetBehaviour(f.files.ServedPath(file.DownloadUrl), ServerBehaviour::Fail(404));

    LogCapture log;
    EXPECT_EQ(FailureOf(f.service.ExecuteStartupCheck(f.client.string())), "Files not brought up to date: 1 (Game.exe)");
    const std::string all = "Files not brought up to date: 7 (data/f1.bin, data/f2.bin, data/f3.bin, data/f4.bin, "
                            "data/f5.bin, ...)";
    EXPECT_EQ(f.FailedUpdate(), all);
    EXPECT_EQ(log.Count(LogLevel::Error, "Files not brought up to date: 1 (Game.exe)"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, all), 1);
    EXPECT_EQ(ReadFile(f.client / "ok.txt"), "ok");
}

// ".updater" belongs to the updater: what an earlier run left where a folder or a file of this
// run must go is replaced.
TEST(UpdateEndToEndTests, StaleEntriesInTheWorkFolderAreReplaced)
{
    TestRelease release;
    release.AddVersion(1, {{.Path = "whole.bin", .Size = 3000, .Seed = 40},
                           {.Path = "sub/chunked.bin", .Size = 30'000, .Seed = 41, .ChunkCount = 3},
                           {.Path = "deep/a.txt", .Contents = std::string("deep")}});
    UpdateFixture f(release);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> leave;
    } cases[] = {
        {"a file named .updater", [](const fs::path& c) { WriteFile(c / ".updater", "x"); }},
        {"a file where a chunk folder goes", [](const fs::path& c) { WriteFile(c / ".updater/sub/chunked.bin.gz", "old"); }},
        {"a file where a work folder goes", [](const fs::path& c) { WriteFile(c / ".updater/deep", "x"); }},
        {"a folder where a whole download goes", [](const fs::path& c) { WriteFile(c / ".updater/whole.bin.gz/0.part", "x"); }},
        {"a folder where the decoded file goes", [](const fs::path& c) { WriteFile(c / ".updater/whole.bin.tmp/x", "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(f.client);
        fs::create_directories(f.client);
        c.leave(f.client);
        LogCapture log;
        EXPECT_NO_THROW(f.Update());
        EXPECT_EQ(ClientFiles(f.client), release.ExpectedClientFiles());
        EXPECT_TRUE(log.Messages(LogLevel::Error).empty()) << log.AllText();
    }
}

// Server entries are used trimmed of Unicode white space everywhere, and a base URL's query stays
// behind the path the segments are appended to.
TEST(UpdateEndToEndTests, ServerEntriesWithWhiteSpaceOrAQueryServeTheUpdate)
{
    TestRelease release;
    release.AddVersion(1, {{.Path = "a.bin", .Size = 2000, .Seed = 50},
                           {.Path = "big.bin", .Size = RangeSize + 1000, .Seed = 51},
                           {.Path = "c.bin", .Size = 20'000, .Seed = 52, .ChunkCount = 2}});
    UpdateFixture f(release);
    const std::string base = f.files.ServerBaseUrls()[0];
    const std::string entries[] = {
        base + "?sig=abc",
        "\u00A0" + base + "\u3000",
        "\t\u2003" + base + "?x=1&y=2 \u2028",
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry);
        nlohmann::json config = f.files.Config();
        config["FileServers"] = {entry};
        f.files.SetConfig(config);
        fs::remove_all(f.client);
        fs::create_directories(f.client);
        UpdaterService service(LoadConfiguration(f.files.ConfigUrl()));
        LogCapture log;
        EXPECT_NO_THROW(TestSupport::Await(service.ExecuteUpdate(f.client.string(), 0), "the update run"));
        EXPECT_EQ(ClientFiles(f.client), release.ExpectedClientFiles());
        EXPECT_TRUE(log.Messages(LogLevel::Error).empty()) << log.AllText();
    }
}

// "\" separates folders in patch-list paths, as on Windows.
TEST(UpdateEndToEndTests, BackslashInAPatchListPathIsAFolder)
{
    TestRelease release;
    release.AddVersion(1, {{.Path = "bin\\sub\\tool.dll", .Size = 3000, .Seed = 60,
                            .DownloadUrl = std::string("files/1/bin/sub/tool.dll.gz")}});
    UpdateFixture f(release);
    f.Update();
    EXPECT_EQ(ClientFiles(f.client), (std::map<std::string, std::string>{
                                         {"bin/sub/tool.dll", *release.File(1, "bin\\sub\\tool.dll").Contents}}));
    // The second run finds it current.
    f.files.Server(0).ClearRequests();
    f.Update();
    EXPECT_EQ(DownloadRequests(f.files.Server(0)), 0u);
}

namespace {

// Notes, on the logging thread, whether the run had already ended when a decompression ended with
// its error line (its last act before the temporary file goes).
class LateLineWatch final : public Updater::Core::Logging::ILogSink {
public:
    void SetRun(QFuture<void> run)
    {
        std::lock_guard lock(mutex_);
        run_ = std::move(run);
        set_.notify_all();
    }
    void WaitForRun()
    {
        std::unique_lock lock(mutex_);
        TestSupport::WaitWithin(set_, lock, [&] { return run_.has_value(); }, "the run's task to be known");
    }
    void Emit(const Updater::Core::Logging::LogEvent& event) override
    {
        if (!event.RenderedMessage.starts_with("Failed to decompress file"))
            return;
        std::lock_guard lock(mutex_);
        ++lines_;
        if (run_ && run_->isFinished())
            ++late_;
    }
    int Lines() const { std::lock_guard lock(mutex_); return lines_; }
    int Late() const { std::lock_guard lock(mutex_); return late_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable set_;
    std::optional<QFuture<void>> run_;
    int lines_ = 0;
    int late_ = 0;
};

} // namespace

// A cancelled run's task ends only once every stage has stopped: a decompression under way at the
// stop request has ended (and cleaned up) before the task does.
TEST(UpdateEndToEndTests, CancelledRunEndsOnlyAfterEveryStageHasStopped)
{
    std::string text;
    while (text.size() < 25'000'000)
        text += "line " + std::to_string(text.size() % 9973) + " of a large, well compressible file\n";
    TestRelease release;
    release.AddVersion(1, {{.Path = "data/big.txt", .Contents = text}, {.Path = "slow.bin", .Size = 1000, .Seed = 70}});
    TestSupport::LongStallLimit stallLimit; // only the stop can end the held download
    UpdateFixture f(release);
    // The download stays open while the large file decodes.
    f.files.Server(0).SetBehaviour(f.Served(1, "slow.bin"), ServerBehaviour::Delayed(TestSupport::HoldTime));
    std::stop_source stop;
    auto watch = std::make_shared<LateLineWatch>();
    Updater::Core::Logging::Log::AddSink(watch);
    auto subscription = f.service.Events().Subscribe([&](const UpdaterEvent& event) {
        if (event.EventType == UpdaterEventType::PipelineProgress && event.PipelineType == PipelineType::Decompress
            && !stop.stop_requested()) {
            watch->WaitForRun();
            stop.request_stop();
        }
    });

    QFuture<void> run = f.service.ExecuteUpdate(f.client.string(), 0, stop.get_token());
    watch->SetRun(run);
    EXPECT_THROW(TestSupport::Await(run, "the cancelled run"), OperationCanceledException);
    Updater::Core::Logging::Log::RemoveSink(watch);

    EXPECT_EQ(watch->Lines(), 1);
    EXPECT_EQ(watch->Late(), 0);
    EXPECT_FALSE(fs::exists(f.client / "data/big.txt"));
    EXPECT_FALSE(fs::exists(f.client / ".updater/data/big.txt.tmp"));
}
