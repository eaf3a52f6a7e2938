#include "Updater.Core/Http/FlurlRequest.h"

#include "Updater.Core/Common/AsciiCase.h"
#include "Updater.Core/Common/Cancellation.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Http/HttpClientSettings.h"
#include "Updater.Core/Platform/SystemProxy.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Updater::Core::Http {

namespace {

// Reply bodies of failed streamed requests are kept for the exception up to this size.
constexpr std::size_t MaxStreamedErrorBody = 1024 * 1024;
constexpr long MaxRedirects = 50;
constexpr std::size_t NoBodyLimit = std::numeric_limits<std::size_t>::max();

// If initialisation throws, call_once leaves the flag unset, so the next request tries again.
void EnsureGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("curl_global_init failed");
    });
}

// Easy handles are reset and reused, so that connections and the DNS cache survive between
// requests: a request takes an idle one (or a new one) and gives it back when it ends, so a request
// started from inside another request's callback gets a handle of its own. The handles are kept in
// one pool rather than per thread: mingw-w64 frees a thread's thread_local storage before it runs
// the destructors of its thread_local objects, so a per-thread handle cleaned up at thread exit
// crashed there on Windows.
class HandlePool {
public:
    CURL* Take()
    {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                CURL* handle = idle_.back();
                idle_.pop_back();
                curl_easy_reset(handle);
                return handle;
            }
        }
        return curl_easy_init();
    }
    void Give(CURL* handle)
    {
        {
            std::lock_guard lock(mutex_);
            if (idle_.size() < MaxIdle) {
                idle_.push_back(handle);
                return;
            }
        }
        curl_easy_cleanup(handle);
    }

    // Lives to the process's end: a worker thread may still give a handle back while static objects
    // are destroyed.
    static HandlePool& Instance()
    {
        static HandlePool* const pool = new HandlePool;
        return *pool;
    }

private:
    static constexpr std::size_t MaxIdle = 64;
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

class HandleLease {
public:
    HandleLease()
    {
        EnsureGlobalInit();
        handle_ = HandlePool::Instance().Take();
        if (handle_ == nullptr)
            throw std::runtime_error("curl_easy_init failed");
    }
    ~HandleLease() { HandlePool::Instance().Give(handle_); }
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;

    CURL* Get() const noexcept { return handle_; }

private:
    CURL* handle_ = nullptr;
};

// Owns the header list. libcurl does not copy it, so this object must outlive the transfer that
// uses it.
class HeaderSlist {
public:
    ~HeaderSlist() { curl_slist_free_all(list_); }
    void Append(const std::string& line)
    {
        // A failed append returns null and leaves the old list intact, so list_ is replaced only
        // on success and the destructor still frees the earlier lines.
        curl_slist* next = curl_slist_append(list_, line.c_str());
        if (next == nullptr)
            throw std::bad_alloc();
        list_ = next;
    }
    curl_slist* Get() const noexcept { return list_; }

private:
    curl_slist* list_ = nullptr;
};

std::string_view Trim(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool HasLineBreakOrNul(std::string_view text)
{
    // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the
    // view would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

enum class Method { Head, Get, Post };

const char* MethodName(Method method)
{
    switch (method) {
    case Method::Head: return "HEAD";
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    }
    return "GET";
}

// State shared with the libcurl callbacks of one transfer.
struct Transfer {
    CURL* handle = nullptr;
    std::stop_token token;

    FlurlResponse::HeaderList headers;
    std::string reasonPhrase;
    std::string body;
    // Buffered bodies only: the most bytes kept, and whether the reply passed that.
    std::size_t maxBody = NoBodyLimit;
    bool bodyTooLarge = false;

    // Streaming: set for GetStreamed only.
    const std::function<void(const FlurlResponse&)>* onHeaders = nullptr;
    const std::function<void(const char*, std::size_t)>* onData = nullptr;
    bool headersDelivered = false;
    // Set once a streamed reply turns out to have a status of 400 or above; from then on its data
    // goes to body and not to onData.
    bool failedStatus = false;

    // An exception caught in a callback waits here until curl_easy_perform has returned, because
    // it must not unwind through libcurl's C frames.
    std::exception_ptr callbackError;
    bool canceled = false;

    // Gives the status of the last reply received, or 0 when none has arrived.
    int CurrentStatus() const
    {
        long code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        return static_cast<int>(code);
    }

    void DeliverHeaders(int status)
    {
        headersDelivered = true;
        (*onHeaders)(FlurlResponse(status, headers));
    }
};

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    try {
        if (line.starts_with("HTTP/")) {
            // A new reply begins (after a redirect or an interim reply): only the last one counts.
            transfer.headers.clear();
            transfer.reasonPhrase.clear();
            // The reason phrase is whatever follows the second space: "HTTP/1.1 404 Not Found" has
            // spaces at 8 and 12, which leaves "Not Found". A status line without a phrase leaves
            // it empty.
            const auto firstSpace = line.find(' ');
            if (firstSpace != std::string_view::npos) {
                const auto secondSpace = line.find(' ', firstSpace + 1);
                if (secondSpace != std::string_view::npos)
                    transfer.reasonPhrase = std::string(Trim(line.substr(secondSpace + 1)));
            }
            return length;
        }
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // Obsolete line folding: the line continues the previous header's value.
            if (!transfer.headers.empty()) {
                auto continuation = Trim(line);
                if (!continuation.empty()) {
                    transfer.headers.back().second += ' ';
                    transfer.headers.back().second += continuation;
                }
            }
            return length;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return length;  // the blank line that ends the headers, or a malformed line
        // Only the first colon splits the line, so "X: a:b" gives the value "a:b". Repeated
        // headers stay separate entries in order of arrival.
        transfer.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                      std::string(Trim(line.substr(colon + 1))));
        return length;
    } catch (...) {
        transfer.callbackError = std::current_exception();
        // Returning a number other than length makes libcurl abort the transfer.
        return 0;
    }
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.token.stop_requested()) {
        transfer.canceled = true;
        return 0;
    }
    try {
        if (transfer.onData == nullptr) {
            if (length > transfer.maxBody - transfer.body.size()) {
                transfer.bodyTooLarge = true;
                return 0;
            }
            transfer.body.append(data, length);
            return length;
        }
        if (!transfer.headersDelivered && !transfer.failedStatus) {
            const int status = transfer.CurrentStatus();
            if (status >= 400)
                transfer.failedStatus = true;
            else
                transfer.DeliverHeaders(status);
        }
        if (transfer.failedStatus) {
            if (transfer.body.size() < MaxStreamedErrorBody)
                transfer.body.append(data, std::min(length, MaxStreamedErrorBody - transfer.body.size()));
            return length;
        }
        if (length > 0)
            (*transfer.onData)(data, length);
        return length;
    } catch (...) {
        transfer.callbackError = std::current_exception();
        return 0;
    }
}

// libcurl also calls this while no data flows, so a stop request takes effect during connecting or
// a stall; a non-zero result aborts the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.token.stop_requested()) {
        transfer.canceled = true;
        return 1;
    }
    return 0;
}

// curl_easy_setopt is variadic and converts nothing, so T must be exactly the type the option
// expects. That is why callers pass 1L, or cast to long or curl_off_t.
template <class T>
void SetOption(CURL* handle, CURLoption option, T value)
{
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw std::runtime_error(std::string("curl_easy_setopt failed: ") + curl_easy_strerror(code));
}

std::string StatusText(int status, const std::string& reasonPhrase)
{
    std::string text = "Call failed with status code " + std::to_string(status);
    if (!reasonPhrase.empty())
        text += " (" + reasonPhrase + ")";
    return text;
}

struct Call {
    Method method = Method::Get;
    const std::string* postBody = nullptr;
    const std::string* contentType = nullptr;
    const std::function<void(const FlurlResponse&)>* onHeaders = nullptr;
    const std::function<void(const char*, std::size_t)>* onData = nullptr;
    bool httpsOnly = false;
    std::size_t maxBody = NoBodyLimit;
};

FlurlResponse Send(const std::string& url, const std::vector<std::pair<std::string, std::string>>& requestHeaders,
                   const Call& call, std::stop_token token)
{
    Common::ThrowIfCancellationRequested(token);

    HandleLease lease;
    CURL* handle = lease.Get();
    const HttpClientSettings settings = HttpClientSettings::Current();

    Transfer transfer;
    transfer.handle = handle;
    transfer.token = token;
    transfer.onHeaders = call.onHeaders;
    transfer.onData = call.onData;
    transfer.maxBody = call.maxBody;

    char errorBuffer[CURL_ERROR_SIZE] = {};

    HeaderSlist headerList;
    for (const auto& [name, value] : requestHeaders)
        headerList.Append(name + ": " + value);
    if (call.method == Method::Post) {
        headerList.Append("Content-Type: " + *call.contentType);
        // No "Expect: 100-continue" round trip for large bodies.
        headerList.Append("Expect:");
    }

    SetOption(handle, CURLOPT_URL, url.c_str());
    const std::string redirectProtocols = call.httpsOnly ? "https" : FlurlRequest::RedirectProtocols(url);
    SetOption(handle, CURLOPT_PROTOCOLS_STR, call.httpsOnly ? "https" : "http,https");
    SetOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols.c_str());
    SetOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    SetOption(handle, CURLOPT_MAXREDIRS, MaxRedirects);
    SetOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    SetOption(handle, CURLOPT_SSL_OPTIONS, FlurlRequest::SslOptions());
    // The system's proxy for this URL ("" is a direct connection); without an answer (Linux)
    // libcurl reads its *_proxy environment variables.
    if (const std::optional<std::string> proxy = Platform::SystemProxy::ForUrl(url))
        SetOption(handle, CURLOPT_PROXY, proxy->c_str());
    SetOption(handle, CURLOPT_NOSIGNAL, 1L);
    SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(settings.ConnectTimeout).count()));
    SetOption(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    SetOption(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.StallTimeout.count()));
    SetOption(handle, CURLOPT_TIMEOUT_MS, 0L);
    SetOption(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    SetOption(handle, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    SetOption(handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    SetOption(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    SetOption(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    SetOption(handle, CURLOPT_NOPROGRESS, 0L);
    SetOption(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    SetOption(handle, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    if (headerList.Get() != nullptr)
        SetOption(handle, CURLOPT_HTTPHEADER, headerList.Get());
    // A length announced past the limit fails before the body; the write callback counts the rest.
    // (0 would mean no limit to libcurl.)
    if (call.maxBody != NoBodyLimit && call.maxBody > 0)
        SetOption(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(call.maxBody));

    switch (call.method) {
    case Method::Head:
        SetOption(handle, CURLOPT_NOBODY, 1L);
        break;
    case Method::Get:
        SetOption(handle, CURLOPT_HTTPGET, 1L);
        break;
    case Method::Post:
        SetOption(handle, CURLOPT_POST, 1L);
        SetOption(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.postBody->size()));
        SetOption(handle, CURLOPT_POSTFIELDS, call.postBody->data());
        break;
    }

    const CURLcode result = curl_easy_perform(handle);
    // The handle goes back to the thread's cache; nothing below may point into this frame.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);

    if (transfer.callbackError)
        std::rethrow_exception(transfer.callbackError);
    if (transfer.canceled || (result != CURLE_OK && token.stop_requested()))
        throw Common::OperationCanceledException();

    const int status = transfer.CurrentStatus();
    const std::string target = std::string(MethodName(call.method)) + " " + url;

    if (result != CURLE_OK) {
        const std::optional<int> keptStatus = status > 0 ? std::optional<int>(status) : std::nullopt;
        if (transfer.bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED)
            throw Common::FlurlHttpException("Call failed. The reply body is longer than the limit of " +
                                                 std::to_string(call.maxBody) + " bytes: " + target,
                                             url, keptStatus, std::string());
        if (result == CURLE_OPERATION_TIMEDOUT)
            throw Common::FlurlHttpException("Call timed out: " + target, url, keptStatus, std::move(transfer.body));
        const std::string reason = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(result);
        throw Common::FlurlHttpException("Call failed. " + reason + ": " + target, url, keptStatus,
                                         std::move(transfer.body));
    }
    if (status >= 400)
        throw Common::FlurlHttpException(StatusText(status, transfer.reasonPhrase) + ": " + target, url, status,
                                         std::move(transfer.body));

    if (call.onHeaders != nullptr && !transfer.headersDelivered)
        transfer.DeliverHeaders(status);
    if (call.onData != nullptr)
        transfer.body.clear();
    return FlurlResponse(status, std::move(transfer.headers), std::move(transfer.body));
}

} // namespace

FlurlRequest::FlurlRequest(std::string url) : url_(std::move(url)) {}

void FlurlRequest::InitializeLibrary()
{
    EnsureGlobalInit();
}

FlurlRequest& FlurlRequest::WithHttpsOnly()
{
    httpsOnly_ = true;
    return *this;
}

FlurlRequest& FlurlRequest::WithMaxBodySize(std::size_t bytes)
{
    maxBodySize_ = bytes;
    return *this;
}

std::string FlurlRequest::RedirectProtocols(std::string_view url)
{
    // libcurl reads the scheme from the URL's start, ignoring case. Any other URL (another scheme,
    // none, one libcurl cannot read) keeps its redirects on https.
    return Common::AsciiCase::StartsWith(url, "http:") ? "http,https" : "https";
}

long FlurlRequest::SslOptions() noexcept
{
    return CURLSSLOPT_REVOKE_BEST_EFFORT;
}

FlurlRequest& FlurlRequest::WithHeader(std::string name, std::string value)
{
    // The name is written straight into a "name: value" line, so a colon or line break in it would
    // change how that line is read; surrounding white space is refused as well.
    if (name.empty() || name.find(':') != std::string::npos || HasLineBreakOrNul(name) ||
        Trim(name).size() != name.size())
        throw Common::ArgumentException("The header name is not valid.", "name");
    if (HasLineBreakOrNul(value))
        throw Common::ArgumentException("The header value must not contain line breaks.", "value");
    // Adding a name twice keeps both entries, and both are sent.
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
}

FlurlRequest& FlurlRequest::WithSerializer(std::shared_ptr<const Updater::Core::SystemTextJsonSerializer> serializer)
{
    serializer_ = std::move(serializer);
    return *this;
}

FlurlResponse FlurlRequest::Head(std::stop_token token) const
{
    return Send(url_, headers_, Call{.method = Method::Head, .httpsOnly = httpsOnly_}, std::move(token));
}

FlurlResponse FlurlRequest::Get(std::stop_token token) const
{
    return Send(url_, headers_, Call{.method = Method::Get, .httpsOnly = httpsOnly_, .maxBody = maxBodySize_}, std::move(token));
}

FlurlResponse FlurlRequest::Post(std::string body, std::string contentType, std::stop_token token) const
{
    return Send(url_, headers_, Call{.method = Method::Post, .postBody = &body, .contentType = &contentType, .httpsOnly = httpsOnly_,
                     .maxBody = maxBodySize_},
                std::move(token));
}

// Both callbacks run on the calling thread, onHeaders once and before any onData. Neither runs for
// a status of 400 or above. A transfer that fails later still throws, so onData may already have
// received part of the content. The returned response has an empty body.
FlurlResponse FlurlRequest::GetStreamed(const std::function<void(const FlurlResponse&)>& onHeaders,
                                        const std::function<void(const char* data, std::size_t size)>& onData,
                                        std::stop_token token) const
{
    if (!onHeaders)
        throw Common::ArgumentNullException("onHeaders");
    if (!onData)
        throw Common::ArgumentNullException("onData");
    return Send(url_, headers_, Call{.method = Method::Get, .onHeaders = &onHeaders, .onData = &onData, .httpsOnly = httpsOnly_},
                std::move(token));
}

} // namespace Updater::Core::Http
