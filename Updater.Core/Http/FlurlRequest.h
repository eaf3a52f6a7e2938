#pragma once

// One HTTP request on libcurl. A request object only describes the request; every call sends it
// anew on an easy handle of the calling thread, so one object may be used from several threads.
//
// Failures: a final status of 400 or above (status and body kept), a transport failure or a
// time-out throw Common::FlurlHttpException; a stop request on the token throws
// Common::OperationCanceledException. Redirects are followed, from an https URL to https only; TLS
// certificates and host names are verified, revocation best effort. On Windows the proxy is the one
// the system's Internet settings give the URL (Platform::SystemProxy); elsewhere libcurl's *_proxy
// environment variables apply. Get and Post take a reply body up to a limit only
// (WithMaxBodySize): a longer one ends the transfer as a failure.

#include "Updater.Core/Http/FlurlResponse.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Updater::Core {
class SystemTextJsonSerializer;
}

namespace Updater::Core::Http {

class FlurlRequest {
public:
    // The body limit of a request that sets none: the update documents stay well below it (a patch
    // list of 100,000 files is about 16 MB).
    static constexpr std::size_t DefaultMaxBodySize = 256 * 1024 * 1024;

    explicit FlurlRequest(std::string url);

    // Loads and sets up libcurl once; the first request does it otherwise. The launcher calls it
    // on a pool thread early in its start-up, so that a process ending soon after its start never
    // meets that set-up half done while the process's exit handlers tear OpenSSL down. Throws
    // std::runtime_error when libcurl's set-up fails (the next call tries again).
    static void InitializeLibrary();

    FlurlRequest& WithHeader(std::string name, std::string value);
    // The request and every redirect it follows go over https only; anything else fails.
    FlurlRequest& WithHttpsOnly();
    // The most bytes a reply body of Get or Post may have (the final reply's, also one of status
    // 400 or above). A body announced longer fails before it arrives, one that grows past the
    // limit fails as soon as it does: FlurlHttpException with the status and no body.
    FlurlRequest& WithMaxBodySize(std::size_t bytes);
    // Kept for the JSON helpers built on top of the request; the request itself never uses it.
    FlurlRequest& WithSerializer(std::shared_ptr<const Updater::Core::SystemTextJsonSerializer> serializer);

    const std::shared_ptr<const Updater::Core::SystemTextJsonSerializer>& Serializer() const noexcept
    {
        return serializer_;
    }
    const std::string& Url() const noexcept { return url_; }
    const std::vector<std::pair<std::string, std::string>>& RequestHeaders() const noexcept { return headers_; }

    FlurlResponse Head(std::stop_token token = {}) const;
    FlurlResponse Get(std::stop_token token = {}) const;
    FlurlResponse Post(std::string body, std::string contentType, std::stop_token token = {}) const;

    // GET with the body handed over in blocks as it arrives. onHeaders runs once, when status and
    // headers are known and the status is below 400 (before the first block, or at the end for an
    // empty body). A throw from either callback aborts the transfer and propagates. The returned
    // response has an empty body.
    FlurlResponse GetStreamed(const std::function<void(const FlurlResponse&)>& onHeaders,
                              const std::function<void(const char* data, std::size_t size)>& onData,
                              std::stop_token token = {}) const;

    // The protocols ("https" or "http,https", as libcurl takes them) that a redirect of a request
    // for url may go to: http too only when the URL itself starts with "http:" (ignoring case).
    static std::string RedirectProtocols(std::string_view url);

    // The CURLOPT_SSL_OPTIONS of every request: certificate revocation checked best effort, as the
    // system's browsers do (a revoked certificate fails, an unreachable revocation server does
    // not). Only Schannel checks revocation; the other TLS back ends ignore the flag.
    static long SslOptions() noexcept;

private:
    std::string url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    bool httpsOnly_ = false;
    std::size_t maxBodySize_ = DefaultMaxBodySize;
    std::shared_ptr<const Updater::Core::SystemTextJsonSerializer> serializer_;
};

} // namespace Updater::Core::Http
