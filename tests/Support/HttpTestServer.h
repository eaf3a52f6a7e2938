#pragma once

// A real HTTP server on 127.0.0.1 with a port of its own, running on its own threads from
// construction to destruction. It serves files from memory (GET, HEAD, single byte ranges),
// records every request it receives and lets a test change how a path answers.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Support/Deadline.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace TestSupport {

struct RecordedRequest {
    std::string Method;
    std::string Path;    // decoded, without the query
    std::string Target;  // as sent on the request line
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    // First value of a header, name ignoring case.
    std::optional<std::string> Header(std::string_view name) const;
};

// How a path answers instead of (or on top of) serving its file.
struct ServerBehaviour {
    std::optional<int> Status;                // answer this status with Body and ContentType
    std::string Body;
    std::string ContentType = "application/json; charset=utf-8";
    std::optional<std::string> RedirectTo;    // answer 302 with this Location
    bool RefuseHead = false;                  // HEAD answers 405
    std::optional<std::size_t> DropAfter;     // announce the whole body, send this many bytes, close
    bool IgnoreRange = false;                 // a Range header is ignored: whole file with 200
    bool Chunked = false;                     // the file in chunks, with no Content-Length
    std::optional<std::string> AcceptRanges;  // Accept-Ranges sent with a file instead of "bytes"; "" sends none
    std::chrono::milliseconds Delay{0};       // wait before answering (cut short when the server stops)
    std::optional<int> Times;                 // applies to this many requests, then the path is normal again

    static ServerBehaviour Fail(int status, std::string body = {});
    static ServerBehaviour JsonNull();
    static ServerBehaviour Answer(int status, std::string body,
                                  std::string contentType = "application/json; charset=utf-8");
    static ServerBehaviour Redirect(std::string location);
    static ServerBehaviour Delayed(std::chrono::milliseconds delay);
};

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const noexcept { return port_; }
    // "http://127.0.0.1:<port>/"
    std::string BaseUrl() const;
    // BaseUrl() followed by path (a leading "/" of path is dropped).
    std::string Url(std::string_view path) const;

    // Paths are the decoded URL paths; a missing leading "/" is added.
    void SetFile(std::string_view path, std::string contents, std::string contentType = {});
    void SetFile(std::string_view path, std::shared_ptr<const std::string> contents, std::string contentType = {});
    void RemoveFile(std::string_view path);

    void SetBehaviour(std::string_view path, ServerBehaviour behaviour);
    // For every path without a behaviour of its own.
    void SetDefaultBehaviour(ServerBehaviour behaviour);
    void ClearBehaviours();
    // The requests received so far that wait out a Delay answer at once, as if it had passed (a
    // test's "hold").
    void EndDelays();

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsFor(std::string_view path) const;
    std::size_t RequestCount(std::string_view path) const;
    // Blocks until at least count requests for path were received. The limit only keeps a broken
    // test from hanging; false when it passed.
    bool WaitForRequests(std::string_view path, std::size_t count,
                         std::chrono::milliseconds limit = WaitLimit) const;
    void ClearRequests();

    // Stops accepting and answering; called by the destructor.
    void Stop();

private:
    struct File {
        std::shared_ptr<const std::string> Contents;
        std::string ContentType;
    };

    void Handle(const httplib::Request& request, httplib::Response& response);
    ServerBehaviour TakeBehaviour(const std::string& path);
    // ended: the count of EndDelays calls when the request was recorded.
    bool WaitDelay(std::chrono::milliseconds delay, std::uint64_t ended);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> workersStarted_{false};
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::uint64_t delaysEnded_ = 0; // counts EndDelays calls
    std::map<std::string, File, std::less<>> files_;
    std::map<std::string, ServerBehaviour, std::less<>> behaviours_;
    std::optional<ServerBehaviour> defaultBehaviour_;
    std::vector<RecordedRequest> requests_;
};

} // namespace TestSupport
