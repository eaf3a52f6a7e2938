#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Http/FlurlRequest.h"
#include "Updater.Core/Http/HttpClientSettings.h"
#include "Updater.Core/Platform/SystemProxy.h"

#include "Support/Deadline.h"
#include "Support/HeldTransfer.h"
#include "Support/HttpTestServer.h"
#include "Support/TestRelease.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

using Updater::Core::Common::FlurlHttpException;
using Updater::Core::Common::OperationCanceledException;
using Updater::Core::Http::FlurlRequest;
using Updater::Core::Http::FlurlResponse;
using Updater::Core::Http::HttpClientSettings;
using TestSupport::HttpTestServer;
using TestSupport::ServerBehaviour;
using TestSupport::TestRelease;

namespace {

// 36 distinct bytes, so a wrong offset or length in a slice shows up in the comparison. The 36 is
// repeated in the expected Content-Range below and must change with this string.
const std::string Digits = "0123456789abcdefghijklmnopqrstuvwxyz";

// Filled in by the callbacks in Stream. The counter and the data accumulate, so each request needs
// a fresh instance.
struct StreamResult {
    int headerCalls = 0;
    int statusSeen = 0;
    std::optional<std::string> lengthSeen;
    bool dataBeforeHeaders = false;
    std::string data;
};

// The callbacks hold result by reference and fill it while GetStreamed runs. What arrived before
// an exception therefore stays readable in the caller's object after the throw.
FlurlResponse Stream(const FlurlRequest& request, StreamResult& result, std::stop_token token = {})
{
    return request.GetStreamed(
        [&](const FlurlResponse& response) {
            ++result.headerCalls;
            result.statusSeen = response.StatusCode();
            result.lengthSeen = response.GetHeader("content-length");
        },
        [&](const char* data, std::size_t size) {
            // Once set, the flag stays set, so a later header callback cannot hide data that came
            // too early.
            if (result.headerCalls == 0)
                result.dataBeforeHeaders = true;
            result.data.append(data, size);
        },
        token);
}

// While it lives, requests are to go through proxy (host:port) except for the hosts of bypass:
// on Windows the current user's Internet settings say so (in the test program's throw-away Wine
// prefix), elsewhere libcurl's environment variables. On Windows a script's address may be set
// too. The previous settings come back after.
class ProxySettingsScope {
public:
    ProxySettingsScope(const std::string& proxy, const std::string& bypass, const std::string& scriptUrl = {})
    {
#ifdef _WIN32
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections", 0,
                        nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key_, ValueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            previous_.resize(size);
            hadPrevious_ = RegQueryValueExW(key_, ValueName, nullptr, &type, previous_.data(), &size) == ERROR_SUCCESS;
        }
        // The binary settings record the system's settings page writes: version, change counter,
        // flags (2: a fixed proxy, 4: a script's address), then proxy, bypass list and script
        // address, each as a length and its bytes, and the fields of automatic detection.
        std::vector<BYTE> record;
        const auto put = [&record](DWORD value) {
            record.insert(record.end(), reinterpret_cast<BYTE*>(&value), reinterpret_cast<BYTE*>(&value) + sizeof value);
        };
        const auto putText = [&](const std::string& text) {
            put(static_cast<DWORD>(text.size()));
            record.insert(record.end(), text.begin(), text.end());
        };
        put(0x46);
        put(1);
        put(scriptUrl.empty() ? 2 : 2 | 4);
        putText(proxy);
        putText(bypass);
        putText(scriptUrl);
        for (int i = 0; i < 8; ++i)
            put(0);
        RegSetValueExW(key_, ValueName, 0, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
#else
        EXPECT_EQ(scriptUrl, "") << "libcurl reads no proxy scripts";
        for (const char* name : {"http_proxy", "no_proxy"}) {
            const char* value = std::getenv(name);
            previous_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("http_proxy", ("http://" + proxy).c_str(), 1);
        ::setenv("no_proxy", bypass.c_str(), 1);
#endif
    }
    ~ProxySettingsScope()
    {
#ifdef _WIN32
        if (hadPrevious_)
            RegSetValueExW(key_, ValueName, 0, REG_BINARY, previous_.data(), static_cast<DWORD>(previous_.size()));
        else
            RegDeleteValueW(key_, ValueName);
        RegCloseKey(key_);
#else
        for (const auto& [name, value] : previous_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
#endif
    }
    ProxySettingsScope(const ProxySettingsScope&) = delete;
    ProxySettingsScope& operator=(const ProxySettingsScope&) = delete;

private:
#ifdef _WIN32
    static constexpr const wchar_t* ValueName = L"DefaultConnectionSettings";
    HKEY key_ = nullptr;
    std::vector<BYTE> previous_;
    bool hadPrevious_ = false;
#else
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
#endif
};

} // namespace

TEST(FlurlRequestTests, GetReturnsBodyAndHeadLooksUpHeadersIgnoringCase)
{
    HttpTestServer server;
    server.SetFile("/data/file.bin", Digits);

    const FlurlResponse get = FlurlRequest(server.Url("data/file.bin")).Get();
    EXPECT_EQ(get.StatusCode(), 200);
    EXPECT_EQ(get.Body(), Digits);

    const FlurlResponse head = FlurlRequest(server.Url("data/file.bin")).Head();
    EXPECT_EQ(head.StatusCode(), 200);
    EXPECT_EQ(head.Body(), "");
    // The odd casing is deliberate: lookup must not depend on how the server spelled the name.
    EXPECT_EQ(head.GetHeader("accept-RANGES"), "bytes");
    EXPECT_EQ(head.GetHeader("CONTENT-LENGTH"), std::to_string(Digits.size()));
    // A header that is absent gives nullopt, which differs from one present with an empty value.
    EXPECT_EQ(head.GetHeader("X-Missing"), std::nullopt);

    const auto requests = server.RequestsFor("/data/file.bin");
    // ASSERT rather than EXPECT, because the next lines index into the vector.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[1].Method, "HEAD");
}

TEST(FlurlRequestTests, RangeHeaderIsSentAndPartialReplyDelivered)
{
    HttpTestServer server;
    server.SetFile("/f", Digits);

    const FlurlResponse partial = FlurlRequest(server.Url("f")).WithHeader("Range", "bytes=10-19").Get();
    EXPECT_EQ(partial.StatusCode(), 206);
    // Both ends of an HTTP byte range are inclusive, so 10-19 is ten bytes: "abcdefghij".
    EXPECT_EQ(partial.Body(), Digits.substr(10, 10));
    EXPECT_EQ(partial.GetHeader("Content-Range"), "bytes 10-19/36");
    EXPECT_EQ(server.RequestsFor("/f").at(0).Header("range"), "bytes=10-19");

    // A server that ignores ranges answers the whole file; that is not a failure of the request.
    ServerBehaviour ignore;
    ignore.IgnoreRange = true;
    server.SetBehaviour("/f", ignore);
    const FlurlResponse whole = FlurlRequest(server.Url("f")).WithHeader("Range", "bytes=10-19").Get();
    EXPECT_EQ(whole.StatusCode(), 200);
    EXPECT_EQ(whole.Body(), Digits);
}

TEST(FlurlRequestTests, PostSendsBodyAndContentTypeByteForByte)
{
    HttpTestServer server;
    server.SetBehaviour("/api/auth", ServerBehaviour::Answer(200, R"({"success":true})"));
    // The body mixes non-ASCII UTF-8 bytes, a NUL and a CR LF. The second literal needs its
    // explicit length of 22, since a std::string built from the bare pointer would end at the NUL
    // and the test would no longer cover it.
    const std::string body = std::string("{\"Email\":\"\xD0\xB8\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA@example.org\",") +
                             std::string("\"Nul\":\"\0\",\"Tail\":\"\r\n\"}", 22);
    const std::string contentType = "application/json; charset=UTF-8";

    const FlurlResponse response = FlurlRequest(server.Url("api/auth")).Post(body, contentType);
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.Body(), R"({"success":true})");

    const auto requests = server.RequestsFor("/api/auth");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Body, body);
    EXPECT_EQ(requests[0].Header("Content-Type"), contentType);
    // The length counts bytes, not characters, and must include those after the NUL.
    EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(body.size()));
}

TEST(FlurlRequestTests, StatusOf400OrAboveFailsKeepingStatusAndBody)
{
    HttpTestServer server;
    server.SetBehaviour("/missing", ServerBehaviour::Fail(404, "no such file"));
    server.SetBehaviour("/api/getToken", ServerBehaviour::Fail(500, R"({"error":"SERVER_ERROR"})"));
    server.SetBehaviour("/head", ServerBehaviour::Fail(403, "forbidden"));

    struct Case {
        const char* name;
        std::function<void()> call;
        // Plain int, because each of these failures comes with a real HTTP status.
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"GET 404", [&] { FlurlRequest(server.Url("missing")).Get(); }, 404, "no such file"},
        {"POST 500", [&] { FlurlRequest(server.Url("api/getToken")).Post("{}", "application/json"); }, 500,
         R"({"error":"SERVER_ERROR"})"},
        {"HEAD 403", [&] { FlurlRequest(server.Url("head")).Head(); }, 403, ""},
        {"streamed GET 404", [&] {
             StreamResult result;
             Stream(FlurlRequest(server.Url("missing")), result);
             // An error status bypasses both callbacks; the error text is expected in the
             // exception instead, so it cannot be mistaken for file contents.
             EXPECT_EQ(result.headerCalls, 0);
             EXPECT_EQ(result.data, "");
         }, 404, "no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Non-fatal, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const FlurlHttpException& e) {
            EXPECT_EQ(e.StatusCode(), c.status);
            EXPECT_EQ(e.ResponseBody(), c.body);
            EXPECT_NE(std::string(e.what()).find(std::to_string(c.status)), std::string::npos) << e.what();
        }
    }
}

TEST(FlurlRequestTests, ConnectionRefusedFailsWithoutStatus)
{
    std::string url;
    {
        // The server lives only in this block. Its URL outlives it and points to a port where
        // nothing listens any more.
        HttpTestServer closed;
        url = closed.Url("config.json");
    }
    try {
        FlurlRequest(url).Get();
        FAIL() << "no exception";
    } catch (const FlurlHttpException& e) {
        // No reply arrived, so there is no status at all. Callers can tell this from an HTTP error
        // by the empty optional.
        EXPECT_EQ(e.StatusCode(), std::nullopt);
        EXPECT_EQ(e.ResponseBody(), "");
        EXPECT_EQ(e.Url(), url);
    }
}

TEST(FlurlRequestTests, RedirectIsFollowed)
{
    HttpTestServer server;
    server.SetFile("/new/place.json", "{\"moved\":true}");
    server.SetBehaviour("/old.json", ServerBehaviour::Redirect(server.Url("new/place.json")));

    const FlurlResponse response = FlurlRequest(server.Url("old.json")).Get();
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.Body(), "{\"moved\":true}");
    EXPECT_EQ(response.GetHeader("Location"), std::nullopt);  // headers are the final reply's
    EXPECT_EQ(server.RequestCount("/old.json"), 1u);
    EXPECT_EQ(server.RequestCount("/new/place.json"), 1u);
}

TEST(FlurlRequestTests, AnHttpsOnlyRequestGoesNowhereOverPlainHttp)
{
    HttpTestServer server;
    server.SetFile("/package.zip", "zip");
    EXPECT_THROW(FlurlRequest(server.Url("package.zip")).WithHttpsOnly().Get(), FlurlHttpException);
    // The throw alone would not prove enough; the empty log shows that the request was not sent
    // first and rejected afterwards.
    EXPECT_EQ(server.RequestCount("/package.zip"), 0u);
}

TEST(FlurlRequestTests, RedirectsOfAnHttpsUrlStayOnHttps)
{
    const struct {
        const char* url;
        const char* protocols;
    } cases[] = {
        {"https://cdn.example.com/config.json", "https"},
        {"HTTPS://cdn.example.com/config.json", "https"},
        {"Https://cdn.example.com/config.json", "https"},
        {"http://127.0.0.1:8080/config.json", "http,https"},
        {"HTTP://127.0.0.1:8080/config.json", "http,https"},
        {"httpx://example.com/", "https"},
        {"ftp://example.com/", "https"},
        {"example.com/config.json", "https"},
        {" http://example.com/", "https"},
        {"http", "https"},
        {"", "https"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlurlRequest::RedirectProtocols(c.url), c.protocols) << "'" << c.url << "'";

    // libcurl keeps a transfer to that list: with an https URL's list a redirect to http is refused
    // before anything goes there; with an http URL's it is followed.
    FlurlRequest::InitializeLibrary();
    HttpTestServer server;
    server.SetFile("/target", "moved");
    server.SetBehaviour("/signin", ServerBehaviour::Redirect(server.Url("target")));
    for (const bool fromHttps : {true, false}) {
        SCOPED_TRACE(fromHttps ? "list of an https URL" : "list of an http URL");
        server.ClearRequests();
        const std::string url = server.Url("signin");
        const std::string protocols = FlurlRequest::RedirectProtocols(fromHttps ? "https://example.com/" : url);
        const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        ASSERT_NE(curl, nullptr);
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION,
                         +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
        EXPECT_EQ(curl_easy_perform(curl.get()), fromHttps ? CURLE_UNSUPPORTED_PROTOCOL : CURLE_OK);
        EXPECT_EQ(server.RequestCount("/signin"), 1u);
        EXPECT_EQ(server.RequestCount("/target"), fromHttps ? 0u : 1u);
    }
}

TEST(FlurlRequestTests, RevocationIsCheckedBestEffort)
{
    // Schannel fails every request whose revocation servers cannot be reached unless told to
    // check best effort; turning the check off would accept revoked certificates too.
    const long options = FlurlRequest::SslOptions();
    EXPECT_NE(options & CURLSSLOPT_REVOKE_BEST_EFFORT, 0);
    EXPECT_EQ(options & CURLSSLOPT_NO_REVOKE, 0);
    EXPECT_EQ(options & CURLSSLOPT_ALLOW_BEAST, 0);
    // The libcurl in use takes the option (the requests of this suite all set it).
    FlurlRequest::InitializeLibrary();
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    ASSERT_NE(curl, nullptr);
    EXPECT_EQ(curl_easy_setopt(curl.get(), CURLOPT_SSL_OPTIONS, options), CURLE_OK);
}

TEST(FlurlRequestTests, RequestsGoThroughTheProxyOfTheSystemSettings)
{
    // The proxy answers an absolute-URI GET from its default behaviour; the name of the proxied
    // host is never looked up.
    HttpTestServer proxy;
    proxy.SetDefaultBehaviour(ServerBehaviour::Answer(200, "through the proxy", "text/plain"));
    HttpTestServer origin;
    origin.SetFile("/direct.txt", "direct");
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    const ProxySettingsScope settings(proxyAddress, "bypassed.test");
#ifdef _WIN32
    EXPECT_EQ(Updater::Core::Platform::SystemProxy::ForUrl("http://files.proxied.test/"), "http://" + proxyAddress);
    EXPECT_EQ(Updater::Core::Platform::SystemProxy::ForUrl("http://bypassed.test/"), "");
#endif

    EXPECT_EQ(FlurlRequest("http://files.proxied.test/patches/config.json").Get().Body(), "through the proxy");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Target, "http://files.proxied.test/patches/config.json");

#ifdef _WIN32
    // A loopback host goes direct (libcurl's environment variables would send it to the proxy).
    EXPECT_EQ(FlurlRequest(origin.Url("direct.txt")).Get().Body(), "direct");
    EXPECT_EQ(proxy.Requests().size(), 1u);
#endif
}

#ifdef _WIN32
TEST(FlurlRequestTests, TheProxyScriptOfTheSettingsComesBeforeTheFixedProxy)
{
    HttpTestServer scripted;
    scripted.SetDefaultBehaviour(ServerBehaviour::Answer(200, "through the scripted proxy", "text/plain"));
    HttpTestServer fixed;
    fixed.SetDefaultBehaviour(ServerBehaviour::Answer(200, "through the fixed proxy", "text/plain"));
    HttpTestServer scripts;
    scripts.SetFile("/proxy.pac",
                    "function FindProxyForURL(url, host) {\n"
                    "  if (host == \"files.scripted.test\") return \"PROXY 127.0.0.1:" +
                        std::to_string(scripted.Port()) + "\";\n"
                    "  return \"DIRECT\";\n"
                    "}\n",
                    "application/x-ns-proxy-autoconfig");
    const ProxySettingsScope settings("127.0.0.1:" + std::to_string(fixed.Port()), "", scripts.Url("proxy.pac"));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FlurlRequest("http://files.scripted.test/patches/config.json").Get().Body(),
                  "through the scripted proxy");
    EXPECT_EQ(Updater::Core::Platform::SystemProxy::ForUrl("http://other.scripted.test/"), "");
    EXPECT_EQ(scripted.Requests().size(), 3u);
    EXPECT_TRUE(fixed.Requests().empty());
}
#endif

TEST(FlurlRequestTests, AReplyBodyPastItsLimitEndsTheTransfer)
{
    HttpTestServer server;
    const struct {
        const char* name;
        std::size_t limit;
        std::size_t size;
        bool chunked = false;  // sent without a length
        bool post = false;
        int status = 200;
    } cases[] = {
        {"announced, at the limit", 1000, 1000},
        {"announced, one byte past", 1000, 1001},
        {"chunked, at the limit", 1000, 1000, true},
        {"chunked, one byte past", 1000, 1001, true},
        {"chunked, far past", 64 * 1024, 8 * 1024 * 1024, true},
        {"nothing allowed, nothing sent", 0, 0},
        {"nothing allowed, one byte sent", 0, 1, true},
        {"a POST reply one byte past", 1000, 1001, false, true},
        {"a failed reply one byte past", 1000, 1001, false, false, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = TestRelease::PseudoRandomBytes(c.size, 5);
        server.ClearBehaviours();
        if (c.post || c.status != 200) {
            server.SetBehaviour("/reply", ServerBehaviour::Answer(c.status, body, "application/octet-stream"));
        } else {
            server.SetFile("/reply", body);
            ServerBehaviour chunked;
            chunked.Chunked = c.chunked;
            server.SetBehaviour("/reply", chunked);
        }
        FlurlRequest request(server.Url("reply"));
        request.WithMaxBodySize(c.limit);
        try {
            const FlurlResponse response = c.post ? request.Post("{}", "application/json") : request.Get();
            EXPECT_LE(c.size, c.limit) << "no exception";
            EXPECT_TRUE(response.Body() == body);
        } catch (const FlurlHttpException& e) {
            EXPECT_GT(c.size, c.limit) << e.what();
            EXPECT_NE(std::string(e.what()).find("longer than the limit of " + std::to_string(c.limit) + " bytes"),
                      std::string::npos)
                << e.what();
            EXPECT_EQ(e.StatusCode(), c.status);
            EXPECT_EQ(e.ResponseBody(), "");
        }
    }

    // The limit is the body's: a HEAD and a streamed GET of the same reply pass.
    server.ClearBehaviours();
    server.SetFile("/reply", std::string(1001, 'x'));
    FlurlRequest small(server.Url("reply"));
    small.WithMaxBodySize(1000);
    EXPECT_EQ(small.Head().GetHeader("Content-Length"), "1001");
    StreamResult streamed;
    Stream(small, streamed);
    EXPECT_EQ(streamed.data.size(), 1001u);

    // Without a limit of its own a request takes 256 MiB.
    server.SetFile("/huge", std::make_shared<const std::string>(FlurlRequest::DefaultMaxBodySize + 1, 'x'));
    try {
        FlurlRequest(server.Url("huge")).Get();
        ADD_FAILURE() << "no exception";
    } catch (const FlurlHttpException& e) {
        EXPECT_NE(std::string(e.what()).find("longer than the limit of 268435456 bytes"), std::string::npos) << e.what();
    }
}

TEST(FlurlRequestTests, ConnectionDroppedInTheBodyFails)
{
    HttpTestServer server;
    const std::string contents = TestRelease::PseudoRandomBytes(512 * 1024, 7);
    server.SetFile("/big.gz", contents);
    ServerBehaviour drop;
    // Has to stay below the 512 KiB file size, or the body would arrive complete and nothing would
    // fail.
    drop.DropAfter = 100 * 1024;
    server.SetBehaviour("/big.gz", drop);

    EXPECT_THROW(FlurlRequest(server.Url("big.gz")).Get(), FlurlHttpException);
    StreamResult result;
    EXPECT_THROW(Stream(FlurlRequest(server.Url("big.gz")), result), FlurlHttpException);
    // Only an incomplete prefix is required, not an exact count, as the amount delivered before
    // the failure may vary.
    EXPECT_LT(result.data.size(), contents.size());
    EXPECT_EQ(result.data, contents.substr(0, result.data.size()));
}

TEST(FlurlRequestTests, StopRequestCancelsAWaitingRequest)
{
    // Only the stop can end the held request within the wait.
    TestSupport::LongStallLimit stallLimit;
    HttpTestServer server;
    server.SetFile("/slow", "late");
    server.SetBehaviour("/slow", ServerBehaviour::Delayed(TestSupport::HoldTime));

    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "buffered");
        server.ClearRequests();
        std::stop_source source;
        auto call = std::async(std::launch::async, [&] {
            StreamResult result;
            const FlurlRequest request(server.Url("slow"));
            return streamed ? Stream(request, result, source.get_token()) : request.Get(source.get_token());
        });
        ASSERT_TRUE(server.WaitForRequests("/slow", 1));
        source.request_stop();
        if (call.wait_for(TestSupport::WaitLimit) != std::future_status::ready) {
            server.Stop(); // ends the held answer, so that the call can be joined
            FAIL() << TestSupport::WaitTimedOut::Text("the stopped request to end");
        }
        EXPECT_THROW(call.get(), OperationCanceledException);
    }

    // A token that is already stopped sends nothing.
    std::stop_source stopped;
    stopped.request_stop();
    server.ClearRequests();
    EXPECT_THROW(FlurlRequest(server.Url("slow")).Get(stopped.get_token()), OperationCanceledException);
    EXPECT_EQ(server.RequestCount("/slow"), 0u);
}

TEST(FlurlRequestTests, StallBeyondTheLimitIsAFailure)
{
    HttpTestServer server;
    server.SetFile("/stalled", "late");
    server.SetBehaviour("/stalled", ServerBehaviour::Delayed(std::chrono::minutes(5)));

    auto& settings = HttpClientSettings::Current();
    // Current() gives a reference to shared settings, so a copy is kept to put back at the end;
    // otherwise later tests would run with the one-second limit.
    const HttpClientSettings saved = settings;
    settings.StallTimeout = std::chrono::seconds(1);
    try {
        FlurlRequest(server.Url("stalled")).Get();
        // FAIL() would return from the test here and skip restoring the settings.
        ADD_FAILURE() << "no exception";
    } catch (const FlurlHttpException& e) {
        EXPECT_EQ(e.StatusCode(), std::nullopt);
        EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
    }
    settings = saved;
}

TEST(FlurlRequestTests, StreamingDeliversEveryByteOfALargeBody)
{
    HttpTestServer server;
    // 6,291,579 bytes: the extra 123 keep the size off a power-of-two boundary, so the last piece
    // is likely to be a short one.
    const std::string contents = TestRelease::PseudoRandomBytes(6 * 1024 * 1024 + 123, 42);
    server.SetFile("/big.gz", contents);

    StreamResult result;
    const FlurlResponse response = Stream(FlurlRequest(server.Url("big.gz")), result);
    EXPECT_EQ(result.headerCalls, 1);
    EXPECT_FALSE(result.dataBeforeHeaders);
    EXPECT_EQ(result.statusSeen, 200);
    EXPECT_EQ(result.lengthSeen, std::to_string(contents.size()));
    // EXPECT_TRUE on the comparison keeps a mismatch from printing megabytes of binary data, as
    // EXPECT_EQ would.
    EXPECT_TRUE(result.data == contents);
    EXPECT_EQ(response.StatusCode(), 200);
    // The bytes went to the data callback and are not kept a second time in the response.
    EXPECT_EQ(response.Body(), "");

    // An empty body still reports its headers.
    server.SetFile("/empty", "");
    StreamResult empty;
    Stream(FlurlRequest(server.Url("empty")), empty);
    EXPECT_EQ(empty.headerCalls, 1);
    EXPECT_EQ(empty.data, "");
}

TEST(FlurlRequestTests, ThrowFromCallbackAbortsAndPropagates)
{
    // A type local to the test, so catching it proves that the callback's exception came through
    // unchanged and not wrapped in a library one.
    struct Stop : std::runtime_error {
        Stop() : std::runtime_error("stop") {}
    };
    HttpTestServer server;
    server.SetFile("/big.gz", TestRelease::PseudoRandomBytes(4 * 1024 * 1024, 3));
    std::size_t received = 0;
    EXPECT_THROW(FlurlRequest(server.Url("big.gz"))
                     .GetStreamed([](const FlurlResponse&) {},
                                  [&](const char*, std::size_t size) {
                                      received += size;
                                      throw Stop();
                                  }),
                 Stop);
    // Shows that the exception came from the data callback after real data had arrived.
    EXPECT_GT(received, 0u);
    EXPECT_THROW(FlurlRequest(server.Url("big.gz")).GetStreamed([](const FlurlResponse&) { throw Stop(); },
                                                                 [](const char*, std::size_t) {}),
                 Stop);

    // The thread can send again afterwards, also from inside another request's callback.
    server.SetFile("/small", "small");
    std::string inner;
    // The inner request runs to completion on the same thread while the outer one is still inside
    // its header callback.
    FlurlRequest(server.Url("small")).GetStreamed(
        [&](const FlurlResponse&) { inner = FlurlRequest(server.Url("small")).Get().Body(); },
        [](const char*, std::size_t) {});
    EXPECT_EQ(inner, "small");
}

TEST(FlurlRequestTests, ManyThreadsSendAtOnce)
{
    HttpTestServer first;
    HttpTestServer second;
    for (int i = 0; i < 4; ++i) {
        // Sizes run from 20000 to 20003 and the second argument differs too, so a reply delivered
        // to the wrong request is noticed when the paths differ. Both servers hold the same four
        // files.
        first.SetFile("/f" + std::to_string(i), TestRelease::PseudoRandomBytes(20000 + i, i));
        second.SetFile("/f" + std::to_string(i), TestRelease::PseudoRandomBytes(20000 + i, i));
    }
    constexpr int Threads = 8;
    constexpr int PerThread = 12;
    std::vector<std::future<int>> results;
    for (int t = 0; t < Threads; ++t)
        results.push_back(std::async(std::launch::async, [&, t] {
            int good = 0;
            for (int k = 0; k < PerThread; ++k) {
                // Threads start at different files and alternate between the servers. For t = 1
                // and k = 3 this is file 0 on the second server, streamed because k is divisible
                // by 3.
                const int i = (t + k) % 4;
                const HttpTestServer& server = k % 2 == 0 ? first : second;
                const std::string path = "f" + std::to_string(i);
                // The lambda is called on the spot, so both branches give a std::string and share
                // the check below.
                const std::string body = k % 3 == 0 ? [&] {
                    std::string streamed;
                    FlurlRequest(server.Url(path)).GetStreamed([](const FlurlResponse&) {},
                                                               [&](const char* d, std::size_t n) { streamed.append(d, n); });
                    return streamed;
                }()
                                                    : FlurlRequest(server.Url(path)).Get().Body();
                // The comparison binds tighter than ?:, so this adds 1 per matching body. It
                // relies on PseudoRandomBytes returning the same bytes for the same arguments.
                good += body == TestRelease::PseudoRandomBytes(20000 + i, i) ? 1 : 0;
            }
            return good;
        }));
    for (auto& result : results)
        EXPECT_EQ(result.get(), PerThread);
    // 8 * 12 = 96 requests over both servers. The logs are read after all futures have finished,
    // and a request sent twice would break the total.
    EXPECT_EQ(first.Requests().size() + second.Requests().size(), static_cast<std::size_t>(Threads * PerThread));
}

TEST(FlurlRequestTests, HeadersWithLineBreaksAreRejected)
{
    // Nothing is sent to this address: WithHeader itself has to throw.
    FlurlRequest request("http://127.0.0.1:1/");
    // Written out as is, the CR LF would end the Range header and start a second one.
    EXPECT_THROW(request.WithHeader("Range", "bytes=0-1\r\nX-Injected: 1"), Updater::Core::Common::ArgumentException);
    // A colon separates name from value in a header line, so it cannot be part of the name.
    EXPECT_THROW(request.WithHeader("Bad:Name", "v"), Updater::Core::Common::ArgumentException);
    // A rejected header must leave nothing behind, not even a shortened value.
    EXPECT_TRUE(request.RequestHeaders().empty());
}
