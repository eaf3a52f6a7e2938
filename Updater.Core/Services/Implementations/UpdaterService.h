#pragma once

// Runs updates of the client folder: builds the check, download and decompress pipelines of a run,
// chains them, feeds the list of patch files in and waits until the chain has drained. Every
// pipeline event is republished at once, on the thread that raised it, as an UpdaterEvent on
// Events(), which outlives all runs and never completes.
//
// Threads: no lock of its own. A run's events come from pool threads, several at once, so
// subscribers must be thread-safe, and a slow subscriber slows the run. The check's start event
// reaches the stream on the calling thread before ExecuteUpdate returns. Two runs at once are not
// prevented here (the launcher's footer holds the client folder's Platform::FolderLock over its
// runs); their events interleave on the one stream.

#include "Updater.Core/Services/IUpdaterService.h"

#include "Updater.Core/Models/Patches/PatchFile.h"

#include <memory>
#include <vector>

namespace Updater::Core::Services::Implementations {

class UpdaterService final : public IUpdaterService {
public:
    explicit UpdaterService(std::shared_ptr<IConfigurationService> configurationService);
    UpdaterService(const UpdaterService&) = delete;
    UpdaterService& operator=(const UpdaterService&) = delete;

    // A blank directory throws ArgumentException, a missing one DirectoryNotFoundException, both
    // at the call.
    QFuture<void> ExecuteStartupCheck(std::optional<std::string> directory, std::stop_token token = {}) override;
    // As above, then a negative fromVersion throws ArgumentOutOfRangeException at the call.
    QFuture<void> ExecuteUpdate(std::optional<std::string> directory, std::int32_t fromVersion,
                                std::stop_token token = {}) override;

    Common::Subject<Models::UpdaterEvent>& Events() override { return events_; }
    const std::shared_ptr<IConfigurationService>& ConfigurationService() const override
    {
        return configurationService_;
    }

private:
    static void CheckDirectory(const std::optional<std::string>& directory);
    IConfigurationService& RequireConfigurationService() const;
    QFuture<void> ExecuteUpdateInternal(std::string directory, std::vector<Models::Patches::PatchFile> files,
                                        std::stop_token token);

    std::shared_ptr<IConfigurationService> configurationService_;
    Common::Subject<Models::UpdaterEvent> events_;
};

} // namespace Updater::Core::Services::Implementations
