// The generated release must be self-consistent, or every pipeline test built on it proves nothing.

#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Http/FlurlRequest.h"

#include "Support/FileServerFixture.h"
#include "Support/ScriptedWebApiServer.h"
#include "Support/TestRelease.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <map>
#include <stdexcept>

using Updater::Core::Common::Crc32;
using Updater::Core::Http::FlurlRequest;
using TestSupport::ClientFile;
using TestSupport::FileServerFixture;
using TestSupport::ScriptedWebApiServer;
using TestSupport::TestRelease;

namespace {

// Decodes every gzip member; counts them.
std::string Gunzip(const std::string& data, int& members)
{
    // Zeroing the struct leaves zlib's allocator hooks null, which selects its default allocators,
    // and gives inflateInit2 a defined input pointer and count to look at.
    z_stream stream{};
    // Window bits of 31 are 16 + 15: 16 demands a gzip header and trailer, 15 allows the largest
    // window. Data in zlib or raw deflate form is refused later by inflate.
    if (inflateInit2(&stream, 31) != Z_OK)
        throw std::runtime_error("inflateInit2");
    std::string out;
    char buffer[65536];
    // The cast is needed because next_in is not const unless ZLIB_CONST is defined; inflate only
    // reads through it. The size must fit zlib's 32-bit uInt.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    members = 0;
    // One pass fills the buffer at most once, so a large member takes several passes. Truncated or
    // empty input ends in Z_BUF_ERROR, since inflate can make no progress, and that falls into the
    // throwing branch instead of looping forever.
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Append before looking at the result: the call that returns Z_STREAM_END can also deliver
        // the last bytes of the member.
        out.append(buffer, sizeof buffer - stream.avail_out);
        if (result == Z_STREAM_END) {
            ++members;
            // Input left after the end of a member has to be another member. inflateReset keeps
            // the input position and the window bits, so decoding goes on at the next gzip header.
            if (stream.avail_in == 0)
                break;
            inflateReset(&stream);
        } else if (result != Z_OK) {
            inflateEnd(&stream);
            throw std::runtime_error("inflate failed");
        }
    }
    inflateEnd(&stream);
    return out;
}

TestRelease SampleRelease()
{
    TestRelease release;
    release.SetHardCheck({"*.exe"}).SetUpdater(8, "launcher/Launcher.zip");
    release.AddVersion(1, {
                              {.Path = "Game.exe", .Contents = "version one"},
                              {.Path = "data/big.pak", .Size = 300'000, .Seed = 5, .GzipMembers = 3, .ChunkCount = 3,
                               .ChunkIds = {7, 5, 9}},
                              {.Path = "empty.txt", .Contents = ""},
                          });
    release.AddVersion(2, {
                              {.Path = "Game.exe", .Contents = "version two"},
                              {.Path = "data/other file.pak", .Size = 70'000, .Seed = 9, .ChunkSize = 16'384},
                          });
    return release;
}

} // namespace

TEST(TestReleaseTests, PatchListsDescribeTheGeneratedBytes)
{
    const TestRelease release = SampleRelease();
    const auto served = release.ServedFiles();
    for (const std::int32_t versionId : {1, 2}) {
        const nlohmann::json& patch = release.PatchJson(versionId);
        EXPECT_EQ(patch["VersionId"], versionId);
        for (const auto& entry : patch["Files"]) {
            SCOPED_TRACE(entry["Path"].get<std::string>());
            const auto& file = release.File(versionId, entry["Path"].get<std::string>());
            const std::string& download = *served.at(entry["DownloadUrl"].get<std::string>());

            int members = 0;
            EXPECT_TRUE(Gunzip(download, members) == *file.Contents);
            EXPECT_EQ(members, file.Path == "data/big.pak" ? 3 : 1);
            EXPECT_EQ(Crc32::ParseHash(entry["Hash"].get<std::string>()), Crc32::Compute(*file.Contents));
            EXPECT_EQ(Crc32::ParseHash(entry["DownloadHash"].get<std::string>()), Crc32::Compute(download));
            EXPECT_EQ(entry["Size"], file.Contents->size());
            EXPECT_EQ(entry["DownloadSize"], download.size());
            const std::string hash = entry["Hash"].get<std::string>();
            EXPECT_EQ(hash.find_first_of("abcdef"), std::string::npos) << hash;

            // The pieces join in ascending Id order.
            std::map<int, std::string> byId;
            if (entry.contains("Chunks")) {
                for (const auto& chunk : entry["Chunks"]) {
                    const std::string& bytes = *served.at(entry["DownloadUrl"].get<std::string>() + "/" +
                                                          std::to_string(chunk["Id"].get<int>()) + ".chunk");
                    EXPECT_EQ(chunk["Size"], bytes.size());
                    EXPECT_EQ(Crc32::ParseHash(chunk["Hash"].get<std::string>()), Crc32::Compute(bytes));
                    byId[chunk["Id"].get<int>()] = bytes;
                }
                std::string joined;
                for (const auto& [id, bytes] : byId)
                    joined += bytes;
                EXPECT_TRUE(joined == download);
            }
        }
    }
    const auto& big = release.File(1, "data/big.pak");
    ASSERT_EQ(big.Chunks.size(), 3u);
    EXPECT_EQ(release.PatchJson(1)["Files"][1]["Chunks"][0]["Id"], 7);
    EXPECT_EQ(release.PatchJson(1)["Files"][1]["Chunks"][1]["Id"], 5);
    EXPECT_EQ(release.PatchJson(1)["Files"][1]["Chunks"][2]["Id"], 9);
    EXPECT_TRUE(big.Chunks[1].Bytes == big.Download->substr(0, big.Chunks[1].Bytes.size()));
    EXPECT_GT(release.File(2, "data/other file.pak").Chunks.size(), 3u);
    EXPECT_TRUE(release.File(1, "Game.exe").Chunks.empty());

    const auto expected = release.ExpectedClientFiles();
    EXPECT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected.at("Game.exe"), "version two");
    EXPECT_EQ(release.ExpectedClientFiles(1).size(), 2u);
}

// Fetches over HTTP what the first test read from memory, and compares it with the same release
// object.
TEST(TestReleaseTests, FixtureServesTheReleaseOnEveryServer)
{
    FileServerFixture fixture(SampleRelease(), 2, "cdn");
    ASSERT_EQ(fixture.ServerBaseUrls().size(), 2u);

    const auto config = nlohmann::json::parse(FlurlRequest(fixture.ConfigUrl()).Get().Body());
    EXPECT_EQ(config["FileServers"].get<std::vector<std::string>>(), fixture.ServerBaseUrls());
    EXPECT_EQ(config["VersionsListUrl"], "versions.json");
    EXPECT_EQ(config["ExePath"], "Game.exe");
    EXPECT_EQ(config["UpdaterVersion"], 8);
    EXPECT_EQ(config["HardCheck"], nlohmann::json::array({"*.exe"}));

    // Paths are appended to the base as they are, so a base URL has to end with a slash.
    for (const auto& base : fixture.ServerBaseUrls()) {
        const auto versions = nlohmann::json::parse(FlurlRequest(base + "versions.json").Get().Body());
        EXPECT_EQ(versions["CurrentVersion"], 2);
        EXPECT_EQ(versions["FirstVersion"], 1);
        // An assertion that stops the test, because the next line indexes the second element.
        ASSERT_EQ(versions["Versions"].size(), 2u);
        EXPECT_EQ(versions["Versions"][1]["VersionId"], 2);

        const auto patch = nlohmann::json::parse(FlurlRequest(base + "2/patch.json").Get().Body());
        EXPECT_EQ(patch, fixture.Release().PatchJson(2));

        // The URL as a client builds it: the space percent-encoded.
        const auto& file = fixture.Release().File(2, "data/other file.pak");
        EXPECT_TRUE(FlurlRequest(base + "files/2/data/other%20file.pak.gz").Get().Body() == *file.Download);
        // The chunk named 1 is the element at index 1, so the ids start at 0.
        EXPECT_EQ(FlurlRequest(base + "files/2/data/other%20file.pak.gz/1.chunk").Get().Body(), file.Chunks[1].Bytes);
    }
    // The loop asked each server for this file once. A counter shared by both servers would show 2
    // here.
    EXPECT_EQ(fixture.Server(1).RequestCount(fixture.ServedPath("2/patch.json")), 1u);
}

TEST(TestReleaseTests, ScriptedWebApiAnswersAsScripted)
{
    ScriptedWebApiServer api;
    api.SetAnswer("auth", 200, R"({"success":true,"userId":7})");
    api.SetAnswer("getToken", 401, R"({"error":"INVALID_CREDENTIALS"})");

    EXPECT_EQ(FlurlRequest(api.EndpointUrl("auth")).Post(R"({"Email":"a@b"})", "application/json").Body(),
              R"({"success":true,"userId":7})");
    EXPECT_THROW(FlurlRequest(api.EndpointUrl("getToken")).Post("{}", "application/json"),
                 Updater::Core::Common::FlurlHttpException);
    // No answer was scripted for signOut, and the request must fail as an HTTP error just like the
    // scripted 401.
    EXPECT_THROW(FlurlRequest(api.EndpointUrl("signOut")).Post("{}", "application/json"),
                 Updater::Core::Common::FlurlHttpException);

    const auto auth = api.RequestsFor("auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0].Path, "/api/auth");
    EXPECT_EQ(auth[0].Body, R"({"Email":"a@b"})");
    // Auth, getToken and signOut: the log also keeps requests that were answered with an error or
    // had no script.
    EXPECT_EQ(api.Requests().size(), 3u);
    EXPECT_EQ(api.BaseUrl().back(), '/');
}
