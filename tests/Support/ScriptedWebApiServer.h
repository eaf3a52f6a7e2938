#pragma once

// A stand-in for the launcher web API: POST endpoints below a base path whose answers a test
// scripts per endpoint. Endpoints without a script answer 404. Every request is recorded.

#include "Support/HttpTestServer.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

struct ScriptedAnswer {
    int Status = 200;
    std::string Body = "null";
    std::string ContentType = "application/json; charset=utf-8";
    std::chrono::milliseconds Delay{0};
};

class ScriptedWebApiServer {
public:
    // basePath: the folder of the endpoints, e.g. "api" gives "http://127.0.0.1:<port>/api/auth".
    explicit ScriptedWebApiServer(std::string basePath = "api");

    // Ends in "/".
    std::string BaseUrl() const;
    std::string EndpointUrl(std::string_view endpoint) const;

    void SetAnswer(std::string_view endpoint, ScriptedAnswer answer);
    void SetAnswer(std::string_view endpoint, int status, std::string body);

    std::vector<RecordedRequest> Requests() const { return server_.Requests(); }
    std::vector<RecordedRequest> RequestsFor(std::string_view endpoint) const;
    bool WaitForRequests(std::string_view endpoint, std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

    HttpTestServer& Server() noexcept { return server_; }

private:
    std::string EndpointPath(std::string_view endpoint) const;

    std::string basePath_;
    HttpTestServer server_;
};

} // namespace TestSupport
