/*
 * Checks the JSON, URL and Content-Length helpers of FlurlExtensions. The JSON tests first
 * register replies by path on an HttpTestServer, then send a request to its URL and look at the
 * decoded FileChunk, the thrown error or the recorded request. A request needs a bound serializer
 * context before JSON can be read through it, which BoundRequest provides in one step. The URL and
 * header tests need no server and run tables of inputs against expected results.
 */
#include "Support/HttpTestServer.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/CoreSerializerContext.h"
#include "Updater.Core/Extensions/FlurlExtensions.h"
#include "Updater.Core/Http/FlurlRequest.h"
#include "Updater.Core/Http/FlurlResponse.h"
#include "Updater.Core/Models/Patches/FileChunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

using namespace Updater::Core;
using Extensions::FlurlExtensions;
using Http::FlurlRequest;
using Http::FlurlResponse;
using Models::Patches::FileChunk;
using TestSupport::HttpTestServer;
using TestSupport::ServerBehaviour;

namespace {

// Binds the default context before returning the request by value, so that GetJson and PostJson
// can take the result as a temporary. GetJson throws on a request without a context.
FlurlRequest BoundRequest(const HttpTestServer& server, std::string_view path)
{
    FlurlRequest request(server.Url(path));
    FlurlExtensions::WithSerializerContext(request, CoreSerializerContext::Default());
    return request;
}

} // namespace

TEST(FlurlExtensionsTests, GetJsonReadsThroughTheBoundContextAndReportsUnreadableReplies)
{
    HttpTestServer server;
    // The unknown member Extra must be skipped, so this reply still reads as {3, "AB", 10}.
    server.SetFile("/chunk.json", R"({"Id": 3, "Hash": "AB", "Size": 10, "Extra": [1]})");
    server.SetFile("/null.json", "null");
    server.SetFile("/quoted.json", R"({"Id": "3", "Hash": "AB", "Size": 10})");
    server.SetBehaviour("/fail.json", ServerBehaviour::Fail(500, "down"));

    FlurlRequest request(server.Url("chunk.json"));
    FlurlRequest& bound = FlurlExtensions::WithSerializerContext(request, CoreSerializerContext::Default());
    EXPECT_EQ(&bound, &request);
    ASSERT_TRUE(request.Serializer());
    EXPECT_EQ(&request.Serializer()->Context(), CoreSerializerContext::Default().get());

    EXPECT_EQ(FlurlExtensions::GetJson<FileChunk>(request), (FileChunk{3, "AB", 10}));
    // A body of null is a valid reply without a value, so it gives nullopt and no exception.
    EXPECT_EQ(FlurlExtensions::GetJson<FileChunk>(BoundRequest(server, "null.json")), std::nullopt);

    struct Case {
        const char* path;
        int status;
        std::string body;
    };
    // An unreadable body and an error status raise the same exception type, which carries the real
    // status and body. The quoted Id is not accepted as a number, so quoted.json fails although
    // its status is 200.
    const Case failures[] = {
        {"quoted.json", 200, R"({"Id": "3", "Hash": "AB", "Size": 10})"},
        {"fail.json", 500, "down"},
    };
    for (const Case& c : failures) {
        try {
            FlurlExtensions::GetJson<FileChunk>(BoundRequest(server, c.path));
            ADD_FAILURE() << "expected FlurlHttpException for " << c.path;
        } catch (const Common::FlurlHttpException& e) {
            EXPECT_EQ(e.StatusCode(), c.status) << c.path;
            EXPECT_EQ(e.ResponseBody(), c.body) << c.path;
            EXPECT_EQ(e.Url(), server.Url(c.path));
        }
    }

    // This reply was readable above; the missing context alone causes the error, and its type
    // keeps it apart from HTTP failures.
    EXPECT_THROW(FlurlExtensions::GetJson<FileChunk>(FlurlRequest(server.Url("chunk.json"))),
                 Common::InvalidOperationException);
}

TEST(FlurlExtensionsTests, PostJsonSendsCompactUtf8JsonAndReadsTheReply)
{
    HttpTestServer server;
    server.SetBehaviour("/api/chunk", ServerBehaviour::Answer(200, R"({"Id": 8, "Hash": "FF", "Size": 1})"));

    const FileChunk body{7, "0A", 5};
    const auto reply = FlurlExtensions::PostJson<FileChunk>(BoundRequest(server, "api/chunk"), body);

    EXPECT_EQ(reply, (FileChunk{8, "FF", 1}));
    const auto requests = server.RequestsFor("/api/chunk");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json; charset=UTF-8");
    // The exact string fixes the member order Id, Hash, Size and the absence of spaces.
    EXPECT_EQ(requests[0].Body, R"({"Id":7,"Hash":"0A","Size":5})");
}

TEST(FlurlExtensionsTests, AppendPathSegmentPutsOneSlashAndEncodesWhatAPathCannotHold)
{
    struct Case {
        const char* url;
        const char* segment;
        const char* expected;
    };
    // Slashes on both sides of the join collapse to one, but those inside or at the end of the
    // segment stay. A percent sign is kept only when two hex digits follow: in a%20b%zz the %20
    // passes unchanged while %zz becomes %25zz. Non-ASCII text is escaped byte by byte, so the
    // UTF-8 pair C3 A3 becomes %C3%A3.
    const Case cases[] = {
        {"http://h/base", "file.txt", "http://h/base/file.txt"},
        {"http://h/base/", "/file.txt", "http://h/base/file.txt"},
        {"http://h/base//", "//file.txt", "http://h/base/file.txt"},
        {"http://h", "dir/sub/file.txt", "http://h/dir/sub/file.txt"},
        {"http://h", "dir/sub/", "http://h/dir/sub/"},
        {"http://h", "a b?c#d.txt", "http://h/a%20b%3Fc%23d.txt"},
        {"http://h", "Vers\xC3\xA3o.pak", "http://h/Vers%C3%A3o.pak"},
        {"http://h", "100%.txt", "http://h/100%25.txt"},
        {"http://h", "a%20b%zz", "http://h/a%20b%25zz"},
        {"http://h", "dir\\x\"<>^`{|}[]", "http://h/dir%5Cx%22%3C%3E%5E%60%7B%7C%7D%5B%5D"},
        {"http://h", "keep:@!$&'()*+,;=-._~", "http://h/keep:@!$&'()*+,;=-._~"},
        {"http://h/", "", "http://h/"},
        // The segment goes into the path, before a query or fragment of the URL.
        {"http://h/base?sig=1", "file.txt", "http://h/base/file.txt?sig=1"},
        {"http://h/base/?a=1/b#f", "/x/y", "http://h/base/x/y?a=1/b#f"},
        {"http://h#frag", "f", "http://h/f#frag"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlurlExtensions::AppendPathSegment(c.url, c.segment), c.expected) << c.url << " + " << c.segment;

    // Chained, as the patch-list URL is built.
    EXPECT_EQ(FlurlExtensions::AppendPathSegment(FlurlExtensions::AppendPathSegment("http://h/", "12"), "patch.json"),
              "http://h/12/patch.json");
    EXPECT_EQ(FlurlExtensions::AppendPathSegment(FlurlExtensions::AppendPathSegment("http://h/?k=v", "12"), "patch.json"),
              "http://h/12/patch.json?k=v");
}

TEST(FlurlExtensionsTests, GetContentLengthReadsTheFirstValueAsSignedInt64)
{
    enum class Fails { No, Format, Overflow };
    struct Case {
        std::optional<std::string> value; // none: no header
        // Compared only when fails is No; the failing rows hold 0 as filler.
        std::int64_t expected;
        Fails fails;
    };
    // A missing header counts as 0, while an empty or blank value is a format error. Surrounding
    // white space and a single sign are accepted. 9223372036854775807 passes and one more
    // overflows; well-formed numbers that are too large count as overflow, not as a format error.
    const Case cases[] = {
        {std::nullopt, 0, Fails::No},
        {"1234", 1234, Fails::No},
        {" \t42 \r\n", 42, Fails::No},
        {"+7", 7, Fails::No},
        {"-5", -5, Fails::No},
        {"0", 0, Fails::No},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), Fails::No},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), Fails::No},
        {"9223372036854775808", 0, Fails::Overflow},
        {"-9223372036854775809", 0, Fails::Overflow},
        {"123456789012345678901234", 0, Fails::Overflow},
        {"", 0, Fails::Format},
        {" ", 0, Fails::Format},
        {"12a", 0, Fails::Format},
        {"1 2", 0, Fails::Format},
        {"+-1", 0, Fails::Format},
        {"+", 0, Fails::Format},
        {"0x10", 0, Fails::Format},
        {"1.0", 0, Fails::Format},
    };
    for (const Case& c : cases) {
        // An unrelated header is present in each case, so the row without a value tests a missing
        // Content-Length and not an empty header list.
        FlurlResponse::HeaderList headers{{"Accept-Ranges", "bytes"}};
        if (c.value)
            headers.emplace_back("Content-Length", *c.value);
        const FlurlResponse response(200, headers);
        const std::string label = c.value ? "'" + *c.value + "'" : "no header";
        switch (c.fails) {
        case Fails::No:
            EXPECT_EQ(FlurlExtensions::GetContentLength(&response), c.expected) << label;
            break;
        case Fails::Format:
            EXPECT_THROW(FlurlExtensions::GetContentLength(&response), Common::FormatException) << label;
            break;
        case Fails::Overflow:
            EXPECT_THROW(FlurlExtensions::GetContentLength(&response), Common::OverflowException) << label;
            break;
        }
    }

    // Header names match without regard to case and the first match wins, so 10 is returned
    // although the second name has the usual spelling.
    const FlurlResponse twice(200, {{"content-length", "10"}, {"Content-Length", "20"}});
    EXPECT_EQ(FlurlExtensions::GetContentLength(&twice), 10);

    try {
        FlurlExtensions::GetContentLength(nullptr);
        FAIL() << "expected ArgumentNullException";
    } catch (const Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "response");
    }
}
