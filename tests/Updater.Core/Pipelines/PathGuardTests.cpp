#include "PipelineTestSupport.h"

#include "Support/FileServerFixture.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"

#include "Updater.Core/Extensions/PathGuard.h"

#include <gtest/gtest.h>

#include <string>

using Updater::Core::Extensions::PathGuard;

TEST(PathGuardTests, AcceptsOnlyRelativePathsOfPlainNames)
{
    struct Case {
        std::string path;
        bool safe;
    };
    const Case cases[] = {
        {"game.exe", true},
        {"bin/game.dll", true},
        {"bin\\game.dll", true},
        {"a/./b//c.txt", true},
        {"a/../b.txt", false},
        {"..file", true},
        {"", false},
        {"../outside.txt", false},
        {"..\\outside.txt", false},
        {"a/../../outside.txt", false},
        {"a/b/../../../x", false},
        {"/etc/passwd", false},
        {"\\\\server\\share\\x", false},
        {"C:\\Windows\\x.dll", false},
        {"C:x.dll", false},
        {"file.txt:stream", false},
        {"bin/", false},
        {"bin/.", false},
        {"bin/..", false},
        {".", false},
        {"..", false},
        {std::string("a\0b", 3), false},
        // Names Windows reads otherwise are refused on every platform.
        {"CON", false},
        {"bin/con.txt", false},
        {"Aux\\x.dll", false},
        {"nul.tar.gz", false},
        {"PRN", false},
        {"COM1.tar.gz", false},
        {"lpt9", false},
        {"COM0", false},
        {"LPT\xC2\xB9.txt", false},
        {"CON .txt", false},
        {"conin$", false},
        {"CONOUT$.log", false},
        {"COM10", true},
        {"CONSOLE.txt", true},
        {"bin/icon.png", true},
        {"com", true},
        {"LPT", true},
        {"nul_x/a.txt", true},
        {"file.", false},
        {"bin./x", false},
        {"file ", false},
        {"bin /x", false},
        {" lead.txt", true},
        {".hidden", true},
        {"a.b.c", true},
        {"a<b", false},
        {"a>b", false},
        {"a\"b", false},
        {"a|b", false},
        {"what?.txt", false},
        {"*.dll", false},
        {"tab\there", false},
        {"bin/\x01x", false},
        {"\x1f", false},
        {"del\x7f", true},
        {"\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0.exe", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"bin/" + std::string(256, 'a') + "/x", false},
        {std::string(254, 'a') + "\xD0\xB8", false}, // 256 bytes, 255 UTF-16 units
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathGuard::IsSafeRelativePath(c.path), c.safe) << '"' << c.path << '"';
        // A path of one element is a file name under the same rules.
        if (c.path.find_first_of("/\\") == std::string::npos) {
            EXPECT_EQ(PathGuard::IsSafeFileName(c.path), c.safe) << '"' << c.path << '"';
        }
    }
}

TEST(PathGuardTests, IsInsideComparesNormalisedPaths)
{
    struct Case {
        std::string root;
        std::string path;
        bool inside;
    };
    // "/c/client/a/../b.txt" normalises to "/c/client/b.txt" and is inside, as is the root itself.
    // "/c/clientx" begins with the root's text but is another folder, so a bare prefix comparison
    // would get it wrong.
    const Case cases[] = {
        {"/c/client", "/c/client/a.txt", true},
        {"/c/client/", "/c/client/a/b.txt", true},
        {"/c/client", "/c/client", true},
        {"/c/client", "/c/client/a/../b.txt", true},
        {"/c/client", "/c/client/../outside.txt", false},
        {"/c/client", "/c/clientx/a.txt", false},
        {"/c/client/.updater", "/c/client/a.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathGuard::IsInside(c.root, c.path), c.inside) << c.root << " | " << c.path;
}

TEST(PathGuardTests, PipelinesRefuseFilesWhosePathsLeadOutsideTheClientFolder)
{
    using namespace PipelineTests;
    namespace fs = std::filesystem;
    using Updater::Core::Logging::LogLevel;
    using Updater::Core::Pipelines::DecompressPipeline;
    using Updater::Core::Pipelines::DownloadFilesPipeline;

    TestSupport::TestRelease release;
    release.AddVersion(1, {TestSupport::ClientFile{.Path = "good.txt", .Contents = std::string("good")},
                           TestSupport::ClientFile{.Path = "other.txt", .Contents = std::string("other")}});
    TestSupport::FileServerFixture fixture(release, 1);
    TestSupport::TempDir dir;
    const fs::path client = dir / "client";
    fs::create_directories(client);
    TestSupport::LogCapture log;

    const PatchFile good = EntryFor(release.File(1, "good.txt"));
    PatchFile upward = EntryFor(release.File(1, "other.txt"));
    upward.Path = "../outside.txt";
    PatchFile absolute = upward;
    absolute.Path = (dir / "absolute.txt").string();
    PatchFile device = upward;
    device.Path = "bin/aux.dll";
    // A DownloadUrl only forms the request; what must be safe is the local name taken from it.
    PatchFile urlRooted = EntryFor(release.File(1, "other.txt"));
    urlRooted.DownloadUrl = "/" + *urlRooted.DownloadUrl;
    PatchFile urlDots = EntryFor(release.File(1, "other.txt"));
    urlDots.DownloadUrl = "files/1/..";
    PatchFile urlNoName = EntryFor(release.File(1, "other.txt"));
    urlNoName.DownloadUrl = "files/1\\";

    // Download and decompress chained, as in an update run.
    const auto& servers = fixture.ServerBaseUrls();
    DownloadFilesPipeline download(std::make_shared<StaticConfiguration>(servers, std::set<std::string>{}),
                                   client.string());
    DecompressPipeline decompress(client.string());
    download.LinkTo(decompress.Input());
    for (const auto& file : {upward, absolute, device, urlDots, urlNoName, good, urlRooted})
        Updater::Core::Dataflow::DataflowBlock::Post<DownloadFilesPipeline::InputFile>(*download.Input(), file);
    download.Input()->Complete();
    EXPECT_FALSE(ErrorOf(download.WaitComplete()));
    EXPECT_FALSE(ErrorOf(decompress.Completion()));

    EXPECT_EQ(ReadAll(client / "good.txt"), "good");
    EXPECT_EQ(ReadAll(client / "other.txt"), "other");
    EXPECT_EQ(log.Count(LogLevel::Error, "Unsafe path refused for file ../outside.txt"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Unsafe path refused for file " + *absolute.Path), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Unsafe path refused for file bin/aux.dll"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Unsafe path refused for file other.txt"), 2);
    EXPECT_EQ(log.Lines().size(), 5u) << log.AllText();
    EXPECT_FALSE(std::filesystem::exists(client / "bin"));
    EXPECT_EQ(fixture.Server(0).RequestCount(fixture.ServedPath("files/1/other.txt.gz")), 1u);
    fs::remove(client / "other.txt");

    // Batches that reach the decompress pipeline some other way are refused the same way: a Path
    // that leads outside, or a part file outside ".updater" (which must not be read or deleted).
    const std::string other = *release.File(1, "other.txt").Download;
    auto upwardBatch = MakeBatch(client, EntryFor(release.File(1, "other.txt")), other);
    upwardBatch->File = std::make_shared<const PatchFile>(upward);
    const PatchFile victimEntry = EntryFor(release.File(1, "other.txt"));
    auto victimBatch = MakeBatch(client, victimEntry, other);
    WriteAll(client / "victim.gz", other);
    (*victimBatch->Chunks)[0] = std::make_shared<const Updater::Core::Dto::Pipelines::DownloadDto>(
        "server", victimBatch->File, (client / "victim.gz").string());
    DecompressPipeline direct(client.string());
    EXPECT_FALSE(RunDecompress(direct, {upwardBatch, victimBatch}));
    EXPECT_EQ(log.Count(LogLevel::Error, "Unsafe path refused for file ../outside.txt"), 2);
    EXPECT_EQ(log.Count(LogLevel::Error, "Unsafe path refused for file other.txt"), 3);
    EXPECT_TRUE(fs::exists(client / "victim.gz"));
    EXPECT_FALSE(fs::exists(client / "other.txt"));

    // Nothing was written outside the client folder.
    std::vector<fs::path> outside;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        if (entry.path() != client)
            outside.push_back(entry.path());
    EXPECT_TRUE(outside.empty());
}
