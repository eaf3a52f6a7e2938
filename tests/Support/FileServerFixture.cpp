/*
 * Puts one release on several HTTP servers, each holding the same files below one root folder. The
 * constructor fills the servers, collects their base URLs and then builds config.json from those
 * URLs, since a port is known only once its server runs.
 */
#include "Support/FileServerFixture.h"

namespace TestSupport {

FileServerFixture::FileServerFixture(TestRelease release, std::size_t serverCount, std::string root)
    : release_(std::move(release)), root_(std::move(root))
{
    // Slashes at both ends are dropped, so "/a/b/" becomes "a/b" and ServedPath can join the parts
    // with single ones.
    while (!root_.empty() && root_.front() == '/')
        root_.erase(root_.begin());
    while (!root_.empty() && root_.back() == '/')
        root_.pop_back();

    const auto served = release_.ServedFiles();
    for (std::size_t i = 0; i < serverCount; ++i) {
        auto server = std::make_unique<HttpTestServer>();
        for (const auto& [path, bytes] : served)
            server->SetFile(ServedPath(path), bytes);
        baseUrls_.push_back(root_.empty() ? server->BaseUrl() : server->Url(root_ + "/"));
        servers_.push_back(std::move(server));
    }
    SetConfig(release_.ConfigJson(baseUrls_));
}

std::string FileServerFixture::ServedPath(std::string_view relative) const
{
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    return root_.empty() ? "/" + std::string(relative) : "/" + root_ + "/" + std::string(relative);
}

std::string FileServerFixture::ConfigUrl() const
{
    return baseUrls_.at(0) + "config.json";
}

void FileServerFixture::SetConfig(nlohmann::json config)
{
    config_ = std::move(config);
    // The servers share this one string, and a new call replaces the config.json they served
    // before.
    const auto text = std::make_shared<const std::string>(config_.dump());
    for (auto& server : servers_)
        server->SetFile(ServedPath("config.json"), text);
}

} // namespace TestSupport
