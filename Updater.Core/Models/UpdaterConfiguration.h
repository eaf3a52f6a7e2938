/*
 * Holds the update settings as plain data with value equality; each field is optional, so a
 * setting that was not given can be told from one given as empty or 0.
 */
#pragma once

// The update configuration ("config.json").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Updater::Core::Models {

struct UpdaterConfiguration {
    std::optional<std::string> NewsUrl;
    // None and an empty list are different states and compare unequal.
    std::optional<std::vector<std::string>> FileServers;
    std::optional<std::string> VersionsListUrl;
    std::optional<std::string> ExePath;
    std::optional<std::string> ExeArgs;
    std::optional<std::vector<std::string>> SoftCheck;
    std::optional<std::vector<std::string>> HardCheck;
    std::optional<std::int32_t> UpdaterVersion;
    std::optional<std::string> UpdaterUrl;

    friend bool operator==(const UpdaterConfiguration&, const UpdaterConfiguration&) = default;
};

} // namespace Updater::Core::Models
