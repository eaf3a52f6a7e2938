#pragma once

// Helpers over the HTTP client: binding a request to a JSON metadata context, typed JSON calls,
// the announced length of a reply, and the path-segment rule of every file-server URL.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Http/FlurlRequest.h"
#include "Updater.Core/Http/FlurlResponse.h"
#include "Updater.Core/Json/JsonException.h"
#include "Updater.Core/Json/JsonSerializerContext.h"
#include "Updater.Core/SystemTextJsonSerializer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace Updater::Core::Extensions {

class FlurlExtensions {
public:
    // Gives the request a new SystemTextJsonSerializer over the context; returns the same request.
    static Http::FlurlRequest& WithSerializerContext(Http::FlurlRequest& request,
                                                     std::shared_ptr<const Json::JsonSerializerContext> context);

    // GET, reading the reply as T through the request's serializer. The JSON literal null gives
    // nullopt. A reply that cannot be read as T fails like a status >= 400: FlurlHttpException
    // with the status and the body.
    template <class T>
    static std::optional<T> GetJson(const Http::FlurlRequest& request, std::stop_token token = {})
    {
        const Http::FlurlResponse response = request.Get(token);
        return ReadJson<T>(request, "GET", response);
    }

    // POST of the body as compact UTF-8 JSON ("application/json; charset=UTF-8"), reading the
    // reply as TResponse like GetJson.
    template <class TResponse, class TRequest>
    static std::optional<TResponse> PostJson(const Http::FlurlRequest& request, const TRequest& body,
                                             std::stop_token token = {})
    {
        std::string text = RequireSerializer(request).template Serialize<TRequest>(body);
        const Http::FlurlResponse response = request.Post(std::move(text), JsonContentType, token);
        return ReadJson<TResponse>(request, "POST", response);
    }

    // The first "Content-Length" value as a signed 64-bit integer (surrounding white space and a
    // leading sign allowed); 0 without the header. Null: ArgumentNullException("response"); a text
    // that is no integer: FormatException; one out of range: OverflowException.
    static std::int64_t GetContentLength(const Http::FlurlResponse* response);

    // Appends a path segment to a URL: exactly one "/" between them, "/" inside and at the end of
    // the segment kept, characters a URL path cannot hold (and "?", "#") percent-encoded; valid
    // %XX escapes are kept as they are. A query or fragment of the URL stays after the new segment.
    static std::string AppendPathSegment(std::string_view url, std::string_view segment);

    static constexpr const char* JsonContentType = "application/json; charset=UTF-8";

private:
    static const SystemTextJsonSerializer& RequireSerializer(const Http::FlurlRequest& request);
    [[noreturn]] static void ThrowUnreadable(const Http::FlurlRequest& request, std::string_view verb,
                                             const Http::FlurlResponse& response, std::string_view reason);

    template <class T>
    static std::optional<T> ReadJson(const Http::FlurlRequest& request, std::string_view verb,
                                     const Http::FlurlResponse& response)
    {
        const SystemTextJsonSerializer& serializer = RequireSerializer(request);
        try {
            return serializer.template Deserialize<T>(response.Body());
        } catch (const Json::JsonException& e) {
            ThrowUnreadable(request, verb, response, e.what());
        } catch (const nlohmann::json::exception& e) {
            ThrowUnreadable(request, verb, response, e.what());
        }
    }
};

} // namespace Updater::Core::Extensions
