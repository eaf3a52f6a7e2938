/*
 * Answers HTTP requests from maps held in memory, with the httplib server's accept loop on thread_
 * and its handlers on a worker pool. A routed request enters Handle, which records it and takes
 * its behaviour and file under mutex_, then answers with the lock released. Test threads change
 * the same maps through the setters, so a change applies to requests recorded after it. The
 * condition variable changed_ serves two waits: tests waiting for a request to arrive, and
 * handlers sitting out a delay. Stop() raises stopping_ before it stops the library, because a
 * handler still waiting would hold up the join.
 */
#include "Support/HttpTestServer.h"

#include <httplib.h>

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace TestSupport {

namespace {

// A handler sitting out a Delay occupies its worker for the whole wait, so sixteen held requests
// leave none for a seventeenth.
constexpr std::size_t ServerThreads = 16;
// Upper bound of one provider call: a body of 150000 bytes goes out as 65536, 65536 and 18928.
constexpr std::size_t ProviderBlock = 64 * 1024;
// Set by Handle when a reply must carry no Accept-Ranges; the library adds one to every HEAD reply
// that lacks it, so the post-routing handler removes both.
constexpr const char* NoAcceptRangesMark = "X-Test-No-Accept-Ranges";

// The maps are searched with request.path, which starts with a slash, so keys need the same form:
// "a.json" and "/a.json" become one key, and an empty path becomes "/".
std::string NormalisePath(std::string_view path)
{
    std::string result;
    if (path.empty() || path.front() != '/')
        result += '/';
    result += path;
    return result;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // The four-iterator form also compares lengths, so a mere prefix does not match. The
    // characters are taken as unsigned because std::tolower is undefined for negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

std::string ContentTypeFor(std::string_view path)
{
    return path.ends_with(".json") ? "application/json; charset=utf-8" : "application/octet-stream";
}

std::optional<std::uint64_t> ParseNumber(std::string_view text)
{
    std::uint64_t value = 0;
    if (text.empty())
        return std::nullopt;
    // The whole text must be digits: "12x", "-1" and a value too large for 64 bits all give
    // nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Handle turns these into 200 with the whole file, 206 with a part, and 416 with no body.
enum class RangeKind { None, Satisfiable, Unsatisfiable };

// One "bytes=" range; several ranges or an unreadable header count as no range.
RangeKind ParseRange(std::string_view header, std::uint64_t total, std::uint64_t& first, std::uint64_t& last)
{
    constexpr std::string_view prefix = "bytes=";
    if (!header.starts_with(prefix))
        return RangeKind::None;
    header.remove_prefix(prefix.size());
    if (header.find(',') != std::string_view::npos)
        return RangeKind::None;
    const auto dash = header.find('-');
    if (dash == std::string_view::npos)
        return RangeKind::None;
    const auto from = header.substr(0, dash);
    const auto to = header.substr(dash + 1);
    // A suffix range counts from the end. With 10 bytes, "bytes=-3" gives 7 to 9, and "bytes=-50"
    // is cut to the whole file, 0 to 9.
    if (from.empty()) {
        const auto suffix = ParseNumber(to);
        if (!suffix)
            return RangeKind::None;
        // Must come before the subtraction below, since total - 1 would wrap around for an empty
        // file.
        if (*suffix == 0 || total == 0)
            return RangeKind::Unsatisfiable;
        first = total - std::min(*suffix, total);
        last = total - 1;
        return RangeKind::Satisfiable;
    }
    const auto start = ParseNumber(from);
    if (!start)
        return RangeKind::None;
    std::optional<std::uint64_t> end = to.empty() ? std::optional<std::uint64_t>(total == 0 ? 0 : total - 1)
                                                  : ParseNumber(to);
    if (!end || *end < *start)
        return RangeKind::None;
    if (*start >= total)
        return RangeKind::Unsatisfiable;
    first = *start;
    // An end beyond the file is cut: "bytes=6-50" of 10 bytes gives 6 to 9. The outputs are
    // written only when the result is Satisfiable, so otherwise the caller keeps the values it set
    // beforehand.
    last = std::min(*end, total - 1);
    return RangeKind::Satisfiable;
}

} // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : Headers)
        if (EqualsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

ServerBehaviour ServerBehaviour::Fail(int status, std::string body)
{
    // A set Status makes Handle answer before it looks at the file, so the failure shows whether
    // or not the path has one.
    ServerBehaviour behaviour;
    behaviour.Status = status;
    behaviour.Body = std::move(body);
    behaviour.ContentType = "text/plain; charset=utf-8";
    return behaviour;
}

ServerBehaviour ServerBehaviour::JsonNull()
{
    // The body is valid JSON but holds no object, so it gets past a parser and reaches the code
    // that uses the result.
    return Answer(200, "null");
}

ServerBehaviour ServerBehaviour::Answer(int status, std::string body, std::string contentType)
{
    ServerBehaviour behaviour;
    behaviour.Status = status;
    behaviour.Body = std::move(body);
    behaviour.ContentType = std::move(contentType);
    return behaviour;
}

ServerBehaviour ServerBehaviour::Redirect(std::string location)
{
    ServerBehaviour behaviour;
    behaviour.RedirectTo = std::move(location);
    return behaviour;
}

ServerBehaviour ServerBehaviour::Delayed(std::chrono::milliseconds delay)
{
    // With nothing but Delay set, the request gets its normal answer once the wait is over.
    ServerBehaviour behaviour;
    behaviour.Delay = delay;
    return behaviour;
}

HttpTestServer::HttpTestServer() : server_(std::make_unique<httplib::Server>())
{
    // The library calls this on the accept thread once listening begins and takes ownership of the
    // pool. The flag is atomic because the constructor polls it from another thread.
    server_->new_task_queue = [this] {
        auto* workers = new httplib::ThreadPool(ServerThreads);
        workersStarted_ = true;
        return workers;
    };
    // One request per connection: no idle keep-alive connection holds a worker or delays Stop().
    server_->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    };
    server_->set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.has_header(NoAcceptRangesMark)) {
            response.headers.erase(NoAcceptRangesMark);
            response.headers.erase("Accept-Ranges");
        }
    });
    // The pattern matches any path, so a request for an unknown file is still recorded before it
    // gets its 404. The library sends HEAD through the GET routes.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);

    // The library listens with a backlog of 5; a burst of parallel connections beyond that waits for
    // the client's SYN retry (a second). Remember the socket and listen again with a longer queue.
    socket_t listenSocket = INVALID_SOCKET;
    // Runs inside bind_to_any_port below, while the captured local is still alive. Setting a
    // callback replaces the library's default options, hence the explicit call to them.
    server_->set_socket_options([&listenSocket](socket_t sock) {
        httplib::default_socket_options(sock);
        listenSocket = sock;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("HttpTestServer: cannot bind a port on 127.0.0.1");
    if (listenSocket != INVALID_SOCKET)
        ::listen(listenSocket, SOMAXCONN);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Stop() only takes effect once the accept loop runs. The worker threads are started before
    // the constructor returns: a thread started while a test spawns a process (Qt's vfork) is
    // what ThreadSanitizer's runtime cannot follow.
    const auto deadline = WaitDeadline();
    while (!server_->is_running() || !workersStarted_) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The destructor does not run when a constructor throws, and destroying a joinable
            // std::thread ends the process, so the thread is joined here first.
            Stop();
            throw WaitTimedOut("the test server's accept loop and workers to start");
        }
        std::this_thread::yield();
    }
}

HttpTestServer::~HttpTestServer()
{
    Stop();
}

void HttpTestServer::Stop()
{
    {
        // The flag changes under the mutex so that a handler between testing its condition and
        // going to sleep cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // A second call finds the thread already joined and does nothing, so a test may stop the
    // server before the destructor does. stopping_ is not reset: a stopped server stays stopped.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string HttpTestServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string HttpTestServer::Url(std::string_view path) const
{
    // Drops one slash, as BaseUrl() already ends with one. Nothing is percent-encoded here, so the
    // caller passes the path as it should appear in the URL.
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return BaseUrl() + std::string(path);
}

void HttpTestServer::SetFile(std::string_view path, std::string contents, std::string contentType)
{
    SetFile(path, std::make_shared<const std::string>(std::move(contents)), std::move(contentType));
}

void HttpTestServer::SetFile(std::string_view path, std::shared_ptr<const std::string> contents,
                             std::string contentType)
{
    auto key = NormalisePath(path);
    if (contentType.empty())
        contentType = ContentTypeFor(key);
    std::lock_guard lock(mutex_);
    // Replacing a file does not disturb an answer in progress, which holds its own reference to
    // the old contents. The pointer must not be null, because Handle dereferences it.
    files_[std::move(key)] = File{std::move(contents), std::move(contentType)};
}

void HttpTestServer::RemoveFile(std::string_view path)
{
    std::lock_guard lock(mutex_);
    files_.erase(NormalisePath(path));
}

void HttpTestServer::SetBehaviour(std::string_view path, ServerBehaviour behaviour)
{
    std::lock_guard lock(mutex_);
    behaviours_[NormalisePath(path)] = std::move(behaviour);
}

void HttpTestServer::SetDefaultBehaviour(ServerBehaviour behaviour)
{
    std::lock_guard lock(mutex_);
    defaultBehaviour_ = std::move(behaviour);
}

void HttpTestServer::ClearBehaviours()
{
    std::lock_guard lock(mutex_);
    behaviours_.clear();
    defaultBehaviour_.reset();
}

std::vector<RecordedRequest> HttpTestServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> HttpTestServer::RequestsFor(std::string_view path) const
{
    const auto key = NormalisePath(path);
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> result;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(result),
                 [&](const RecordedRequest& request) { return request.Path == key; });
    return result;
}

std::size_t HttpTestServer::RequestCount(std::string_view path) const
{
    const auto key = NormalisePath(path);
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                   [&](const RecordedRequest& request) { return request.Path == key; }));
}

bool HttpTestServer::WaitForRequests(std::string_view path, std::size_t count, std::chrono::milliseconds limit) const
{
    const auto key = NormalisePath(path);
    std::unique_lock lock(mutex_);
    // Requests are counted when recorded, before any delay, so this returns while the request is
    // still being held. ClearRequests sets the count back to zero.
    return changed_.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const RecordedRequest& r) {
                   return r.Path == key;
               })) >= count;
    });
}

void HttpTestServer::ClearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

ServerBehaviour HttpTestServer::TakeBehaviour(const std::string& path)
{
    // Called with mutex_ held.
    auto take = [](ServerBehaviour& stored) {
        // With Times at 2, the first request leaves 1, the second leaves 0 and removes the entry,
        // and the third falls through to the default behaviour or the plain file.
        ServerBehaviour copy = stored;
        if (stored.Times)
            --*stored.Times;
        return copy;
    };
    if (auto it = behaviours_.find(path); it != behaviours_.end()) {
        if (!it->second.Times || *it->second.Times > 0) {
            auto result = take(it->second);
            if (it->second.Times && *it->second.Times <= 0)
                behaviours_.erase(it);
            return result;
        }
        // A behaviour stored with Times at zero or below is discarded without being applied, and
        // the default gets its turn.
        behaviours_.erase(it);
    }
    // The default has one Times counter for all paths, so requests to different paths use it up
    // together.
    if (defaultBehaviour_ && (!defaultBehaviour_->Times || *defaultBehaviour_->Times > 0)) {
        auto result = take(*defaultBehaviour_);
        if (defaultBehaviour_->Times && *defaultBehaviour_->Times <= 0)
            defaultBehaviour_.reset();
        return result;
    }
    return {};
}

bool HttpTestServer::WaitDelay(std::chrono::milliseconds delay, std::uint64_t ended)
{
    std::unique_lock lock(mutex_);
    // Comparing with the count taken at recording covers an EndDelays that runs before this wait
    // begins: recorded at 2, now 3, so the wait ends at once. Only a stop gives false; a delay
    // that passed or was ended gives true.
    changed_.wait_for(lock, delay, [&] { return stopping_ || delaysEnded_ != ended; });
    return !stopping_;
}

void HttpTestServer::EndDelays()
{
    std::lock_guard lock(mutex_);
    // A count rather than a flag, so that requests recorded later take the new value and wait out
    // their own delay in full.
    ++delaysEnded_;
    changed_.notify_all();
}

void HttpTestServer::Handle(const httplib::Request& request, httplib::Response& response)
{
    // Ranges are answered here, not by the library (which would cut every body it is given).
    const_cast<httplib::Request&>(request).ranges.clear();

    RecordedRequest record;
    record.Method = request.method;
    record.Path = request.path;
    record.Target = request.target;
    // The two skipped names are entries the library adds itself; the record keeps what the client
    // sent.
    for (const auto& [name, value] : request.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT")
            record.Headers.emplace_back(name, value);
    record.Body = request.body;

    ServerBehaviour behaviour;
    std::optional<File> file;
    std::uint64_t delaysEnded = 0;
    {
        // One lock covers the record, the delay count and the behaviour. A test that has seen the
        // request through WaitForRequests can therefore call EndDelays and be sure to release it.
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(record));
        delaysEnded = delaysEnded_;
        behaviour = TakeBehaviour(request.path);
        if (auto it = files_.find(request.path); it != files_.end())
            file = it->second;
    }
    changed_.notify_all();

    // The delay comes first, so it combines with any answer below. A wait cut short by Stop()
    // gives 503.
    if (behaviour.Delay.count() > 0 && !WaitDelay(behaviour.Delay, delaysEnded)) {
        response.status = 503;
        return;
    }

    const bool head = request.method == "HEAD";
    // The order of these checks sets the precedence: redirect, refused HEAD, fixed status, missing
    // file, then method. A fixed status therefore also answers POST, PUT and DELETE.
    if (behaviour.RedirectTo) {
        response.status = 302;
        response.set_header("Location", *behaviour.RedirectTo);
        return;
    }
    if (head && behaviour.RefuseHead) {
        response.status = 405;
        return;
    }
    if (behaviour.Status) {
        response.status = *behaviour.Status;
        if (!behaviour.Body.empty())
            response.set_content(behaviour.Body, behaviour.ContentType);
        return;
    }
    if (!file) {
        response.status = 404;
        return;
    }
    if (request.method != "GET" && !head) {
        response.status = 405;
        return;
    }

    // The content providers run after this function has returned, so they capture this shared
    // pointer by value to keep the bytes alive.
    const auto contents = file->Contents;
    const std::uint64_t total = contents->size();
    std::uint64_t first = 0;
    std::uint64_t last = total == 0 ? 0 : total - 1;
    response.status = 200;
    if (const std::string acceptRanges = behaviour.AcceptRanges.value_or("bytes"); !acceptRanges.empty())
        response.set_header("Accept-Ranges", acceptRanges);
    else
        response.set_header(NoAcceptRangesMark, "1");
    // With no usable range, first and last still span the whole file and the status stays 200.
    if (!behaviour.IgnoreRange && request.has_header("Range")) {
        switch (ParseRange(request.get_header_value("Range"), total, first, last)) {
        case RangeKind::None:
            break;
        case RangeKind::Satisfiable:
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                     std::to_string(total));
            break;
        case RangeKind::Unsatisfiable:
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(total));
            return;
        }
    }
    // An empty file has to leave here: first and last are both 0, and the length below would come
    // out as 1.
    if (total == 0) {
        response.set_content("", file->ContentType);
        return;
    }

    // Both ends are inclusive: 6 to 9 is 4 bytes.
    const std::uint64_t length = last - first + 1;
    if (behaviour.Chunked) {
        response.set_chunked_content_provider(
            file->ContentType, [contents, first, length](std::size_t offset, httplib::DataSink& sink) {
                // offset counts from the start of the range, not of the file, so first is added
                // when reading. The chunked body ends only when done() is called.
                if (offset >= length) {
                    sink.done();
                    return true;
                }
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(ProviderBlock, length - offset));
                return sink.write(contents->data() + first + offset, count);
            });
        return;
    }
    // Dropping: once the allowed bytes are out the provider fails, which closes the connection.
    const std::uint64_t sendLimit = behaviour.DropAfter ? std::min<std::uint64_t>(*behaviour.DropAfter, length) : length;
    // The full length is announced even when less will be sent: with 100 bytes and DropAfter 40,
    // the client is promised 100, receives 40 and loses the connection. Without DropAfter the
    // library stops asking at the full length, so the failing branch is not reached.
    response.set_content_provider(
        static_cast<std::size_t>(length), file->ContentType,
        [contents, first, sendLimit](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset >= sendLimit)
                return false;
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(ProviderBlock, sendLimit - offset));
            return sink.write(contents->data() + first + offset, count);
        });
}

} // namespace TestSupport
