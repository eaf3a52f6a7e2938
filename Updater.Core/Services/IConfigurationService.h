#pragma once

// The updater core's view of what the service publishes: the update configuration, the versions
// list, the patch lists, and the rotation over the file servers.
//
// InitializeAsync runs first and to its end; the collections are written only then and read
// afterwards from any thread. GetNextServer may be called from many threads at once.

#include "Updater.Core/Models/Patches/PatchFile.h"
#include "Updater.Core/Models/StartupArgs.h"
#include "Updater.Core/Models/UpdaterConfiguration.h"
#include "Updater.Core/Models/Versions/PatchVersion.h"
#include "Updater.Core/Models/Versions/VersionsList.h"

#include <QFuture>
#include <QRegularExpression>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Updater::Core::Services {

class IConfigurationService {
public:
    virtual ~IConfigurationService() = default;

    virtual const std::optional<Models::UpdaterConfiguration>& Configuration() const = 0;
    virtual const std::optional<Models::Versions::VersionsList>& VersionsList() const = 0;
    // Patch lists by the VersionId written in each list, in ascending order.
    virtual const std::map<std::int32_t, Models::Versions::PatchVersion>& PatchLists() const = 0;

    // Loads everything; true when the configuration, the versions list and every patch list
    // arrived. A missing URL throws ArgumentNullException("configUrl") at the call.
    virtual QFuture<bool> InitializeAsync(std::optional<std::string> configUrl) = 0;

    // The next usable file server in rotation, as written in FileServers; index receives its
    // number. InvalidOperationException "No servers available" when none is usable.
    virtual std::string GetNextServer(std::int32_t& index) = 0;
    // Whether the server entry (as written) answered that it serves byte ranges.
    virtual bool CanRange(std::optional<std::string_view> serverUrl) const = 0;

    virtual std::vector<Models::Patches::PatchFile> CreateStartupCheckList() const = 0;
    virtual std::vector<QRegularExpression> CreateSoftCheckRegexes() const = 0;
    virtual Models::StartupArgs GetStartupArgs() const = 0;
    // The launcher package on the next server; none when no updater URL is configured.
    virtual std::optional<std::string> GetUpdaterUrl() = 0;
};

} // namespace Updater::Core::Services
