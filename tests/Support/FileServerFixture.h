#pragma once

// Several file servers (HttpTestServer) publishing one TestRelease. Every server serves the same
// files below the same root folder, and config.json at that root.

#include "Support/HttpTestServer.h"
#include "Support/TestRelease.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

class FileServerFixture {
public:
    // root: a folder below each server's address that holds the release ("" for the top).
    explicit FileServerFixture(TestRelease release, std::size_t serverCount = 1, std::string root = {});

    std::size_t ServerCount() const noexcept { return servers_.size(); }
    HttpTestServer& Server(std::size_t index) { return *servers_.at(index); }
    const TestRelease& Release() const noexcept { return release_; }

    // Base URL of each server, as written into FileServers: "http://127.0.0.1:<port>/<root>/".
    const std::vector<std::string>& ServerBaseUrls() const noexcept { return baseUrls_; }
    // config.json on server 0.
    std::string ConfigUrl() const;
    // Path on the servers for a path below the release root (what HttpTestServer records).
    std::string ServedPath(std::string_view relative) const;

    // The config.json being served, and a way to serve another one on every server.
    const nlohmann::json& Config() const noexcept { return config_; }
    void SetConfig(nlohmann::json config);

private:
    TestRelease release_;
    std::string root_;
    std::vector<std::unique_ptr<HttpTestServer>> servers_;
    std::vector<std::string> baseUrls_;
    nlohmann::json config_;
};

} // namespace TestSupport
