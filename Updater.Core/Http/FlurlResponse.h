#pragma once

// The final reply of an HTTP request: status, headers in arrival order and, unless the body was
// streamed, the body.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Updater::Core::Http {

class FlurlResponse {
public:
    using HeaderList = std::vector<std::pair<std::string, std::string>>;

    FlurlResponse() = default;
    FlurlResponse(int statusCode, HeaderList headers, std::string body = {});

    int StatusCode() const noexcept { return statusCode_; }
    const HeaderList& Headers() const noexcept { return headers_; }
    // The first value of the header with this name; names are compared ignoring case.
    std::optional<std::string> GetHeader(std::string_view name) const;
    const std::string& Body() const noexcept { return body_; }

private:
    int statusCode_ = 0;
    HeaderList headers_;
    std::string body_;
};

} // namespace Updater::Core::Http
