/*
 * Puts a small scripted API on top of the HTTP test server. Endpoint names are turned into request
 * paths by one function, EndpointPath, which scripting, request lookup and waiting share, so they
 * agree on the key.
 */
#include "Support/ScriptedWebApiServer.h"

namespace TestSupport {

ScriptedWebApiServer::ScriptedWebApiServer(std::string basePath) : basePath_(std::move(basePath))
{
    // Slashes at both ends are dropped because the URL and path builders add their own: "/api/"
    // becomes "api", and "/" becomes empty, which puts the endpoints at the root.
    while (!basePath_.empty() && basePath_.front() == '/')
        basePath_.erase(basePath_.begin());
    while (!basePath_.empty() && basePath_.back() == '/')
        basePath_.pop_back();
    // Nothing is served but what a test scripts.
    server_.SetDefaultBehaviour(ServerBehaviour::Fail(404, "no answer scripted"));
}

std::string ScriptedWebApiServer::BaseUrl() const
{
    return basePath_.empty() ? server_.BaseUrl() : server_.Url(basePath_ + "/");
}

std::string ScriptedWebApiServer::EndpointUrl(std::string_view endpoint) const
{
    return BaseUrl() + std::string(endpoint);
}

std::string ScriptedWebApiServer::EndpointPath(std::string_view endpoint) const
{
    // "auth" below "api" gives "/api/auth", without a base path "/auth". The endpoint is joined as
    // it is, so it is passed without a leading slash.
    return basePath_.empty() ? "/" + std::string(endpoint) : "/" + basePath_ + "/" + std::string(endpoint);
}

void ScriptedWebApiServer::SetAnswer(std::string_view endpoint, ScriptedAnswer answer)
{
    ServerBehaviour behaviour = ServerBehaviour::Answer(answer.Status, std::move(answer.Body), std::move(answer.ContentType));
    behaviour.Delay = answer.Delay;
    server_.SetBehaviour(EndpointPath(endpoint), std::move(behaviour));
}

void ScriptedWebApiServer::SetAnswer(std::string_view endpoint, int status, std::string body)
{
    // The content type and the zero delay keep their ScriptedAnswer defaults.
    SetAnswer(endpoint, ScriptedAnswer{.Status = status, .Body = std::move(body)});
}

std::vector<RecordedRequest> ScriptedWebApiServer::RequestsFor(std::string_view endpoint) const
{
    return server_.RequestsFor(EndpointPath(endpoint));
}

bool ScriptedWebApiServer::WaitForRequests(std::string_view endpoint, std::size_t count,
                                           std::chrono::milliseconds limit) const
{
    return server_.WaitForRequests(EndpointPath(endpoint), count, limit);
}

} // namespace TestSupport
