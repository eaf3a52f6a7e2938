// The nginx fixture must behave as the production file servers do, or the update tests run
// against it prove nothing about HEAD probes and byte ranges.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Http/FlurlRequest.h"

#include "Support/NginxServer.h"
#include "Support/ReleaseFolder.h"
#include "Support/TempDir.h"
#include "Support/TestRelease.h"

#include <gtest/gtest.h>

using Updater::Core::Common::FlurlHttpException;
using Updater::Core::Http::FlurlRequest;
using namespace TestSupport;

TEST(NginxServerTests, ServesReleaseWithHeadRangesAndAcceptRanges)
{
    ASSERT_TRUE(NginxServer::Available())
        << "nginx (/usr/sbin/nginx) is not installed: the Debian package nginx-light has it (scripts/install-deps.sh)";
    TestRelease release;
    release.AddVersion(1, {{.Path = "data/big.bin", .Size = 300000, .Seed = 3}});
    TempDir root;
    // The server comes before the release is written, because the configuration contains its base
    // URL.
    NginxServer server(root.Path());
    ReleaseFolder::Write(release, root.Path(), {server.BaseUrl()});

    const auto head = FlurlRequest(server.Url(release.VersionsListUrl())).Head();
    EXPECT_EQ(head.StatusCode(), 200);
    EXPECT_EQ(head.GetHeader("accept-ranges"), "bytes");
    EXPECT_TRUE(head.Body().empty());

    const auto& file = release.File(1, "data/big.bin");
    // Both ends of a byte range are included, so 100-199 is 100 bytes and matches substr(100,
    // 100).
    const auto ranged = FlurlRequest(server.Url(file.DownloadUrl)).WithHeader("Range", "bytes=100-199").Get();
    EXPECT_EQ(ranged.StatusCode(), 206);
    EXPECT_EQ(ranged.Body(), file.Download->substr(100, 100));

    EXPECT_EQ(FlurlRequest(server.Url("config.json")).Get().Body(), release.ConfigJson({server.BaseUrl()}).dump());
    EXPECT_THROW(FlurlRequest(server.Url("missing.json")).Get(), FlurlHttpException);

    const auto log = server.AccessLogLines();
    // Must stop the test when it fails, as the next line reads the second entry. Entry 0 is the
    // HEAD request and entry 1 the ranged GET.
    ASSERT_GE(log.size(), 2u);
    // After method and path come the status, the number of body bytes sent and the Range header in
    // quotes.
    EXPECT_EQ(log[1], "GET /" + file.DownloadUrl + " 206 100 \"bytes=100-199\"");
}

TEST(NginxServerTests, TwoServersRunSideBySideAndStop)
{
    ASSERT_TRUE(NginxServer::Available())
        << "nginx (/usr/sbin/nginx) is not installed: the Debian package nginx-light has it (scripts/install-deps.sh)";
    TempDir root;
    NginxServer first(root.Path());
    // Both servers share one root folder and differ by port.
    NginxServer second(root.Path(), {.WorkerProcesses = 2});
    EXPECT_NE(first.Port(), second.Port());
    EXPECT_THROW(FlurlRequest(second.Url("none")).Get(), FlurlHttpException);
    // Taken while the server runs, so the request after Stop needs nothing more from it.
    const std::string url = first.Url("none");
    first.Stop();
    try {
        FlurlRequest(url).Get();
        FAIL() << "a stopped server answered";
    } catch (const FlurlHttpException& error) {
        // A running server would answer this missing file with a status; an empty one shows that
        // no response came at all.
        EXPECT_FALSE(error.StatusCode().has_value());
    }
}
