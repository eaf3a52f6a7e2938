#pragma once

// Loads "config.json", probes the file servers, reads the versions list and the patch list of
// every version, and answers from memory for the rest of the run.
//
// Threads: InitializeAsync runs on the task pool and sends its requests one after the other. The
// collections carry no lock: they are written only while InitializeAsync runs, which completes
// before anything else uses the service. ServerCounter is the one value changed concurrently, by
// an atomic increment per GetNextServer step. The service must outlive a running InitializeAsync.

#include "Updater.Core/Services/IConfigurationService.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Updater::Core::Services::Implementations {

class ConfigurationService final : public IConfigurationService {
public:
    ConfigurationService() = default;
    ConfigurationService(const ConfigurationService&) = delete;
    ConfigurationService& operator=(const ConfigurationService&) = delete;

    // The URL given to the latest InitializeAsync, as given.
    const std::optional<std::string>& ConfigUrl() const { return configUrl_; }
    const std::optional<Models::UpdaterConfiguration>& Configuration() const override { return configuration_; }
    const std::optional<Models::Versions::VersionsList>& VersionsList() const override { return versionsList_; }
    const std::map<std::int32_t, Models::Versions::PatchVersion>& PatchLists() const override { return patchLists_; }
    // Keyed by the FileServers entry as written (case-sensitive); a missing entry counts as false.
    const std::map<std::string, bool, std::less<>>& RangeSupport() const { return rangeSupport_; }
    const std::vector<std::int32_t>& BrokenServers() const { return brokenServers_; }
    std::int32_t ServerCounter() const { return serverCounter_.load(); }

    QFuture<bool> InitializeAsync(std::optional<std::string> configUrl) override;

    std::string GetNextServer(std::int32_t& index) override;
    bool CanRange(std::optional<std::string_view> serverUrl) const override;
    // A blank URL: ArgumentException "Server URL cannot be null or empty." ("serverUrl").
    void SetCanRange(std::optional<std::string_view> serverUrl, bool canRange);
    // Marks a server as broken for the rest of the run, logging once per server. Out of range:
    // ArgumentOutOfRangeException "Server index is out of range." ("serverIdx").
    void SetBrokenServer(std::int32_t serverIdx);

    std::vector<Models::Patches::PatchFile> CreateStartupCheckList() const override;
    std::vector<QRegularExpression> CreateSoftCheckRegexes() const override;
    std::vector<QRegularExpression> CreateHardCheckRegexes() const;
    // The directory and file-name parts of ExePath, relative to the client folder. An ExePath that
    // PathGuard::IsSafeRelativePath refuses (rooted, a drive, UNC, "..", a name Windows reads
    // otherwise) throws InvalidOperationException.
    Models::StartupArgs GetStartupArgs() const override;
    std::optional<std::string> GetUpdaterUrl() override;

    // The steps of InitializeAsync, each as a task of its own.
    QFuture<void> CheckPatchServers();
    QFuture<bool> DownloadVersionList();
    QFuture<bool> DownloadPatchLists();

private:
    bool Initialize(const std::string& configUrl);
    void CheckPatchServersCore();
    bool DownloadVersionListCore();
    bool DownloadPatchListsCore();

    const Models::UpdaterConfiguration& RequireConfiguration() const;
    std::size_t ServerCount() const;

    std::optional<std::string> configUrl_;
    std::optional<Models::UpdaterConfiguration> configuration_;
    std::optional<Models::Versions::VersionsList> versionsList_;
    std::map<std::int32_t, Models::Versions::PatchVersion> patchLists_;
    std::map<std::string, bool, std::less<>> rangeSupport_;
    std::vector<std::int32_t> brokenServers_;
    std::atomic<std::int32_t> serverCounter_{0};
};

} // namespace Updater::Core::Services::Implementations
