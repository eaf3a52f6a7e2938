/*
 * Bundles an initialisation flag with three version numbers into one value that can be compared,
 * printed and hashed; a default-made message holds false and zeros.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct UpdaterInitializedMessage {
    bool IsInitialized{};
    std::int32_t CurrentVersion{};
    std::int32_t LatestVersion{};
    std::int32_t UpdaterVersion{};

    // Picks up a new field by itself, whereas ToString and Hash list the fields by hand.
    friend bool operator==(const UpdaterInitializedMessage&, const UpdaterInitializedMessage&) = default;

    std::string ToString() const
    {
        return std::string("UpdaterInitializedMessage { ") + "IsInitialized = " + (IsInitialized ? "True" : "False") + ", CurrentVersion = " + std::to_string(CurrentVersion) + ", LatestVersion = " + std::to_string(LatestVersion) + ", UpdaterVersion = " + std::to_string(UpdaterVersion) + " }";
    }

    // Each step multiplies by 31, so position counts: CurrentVersion ends up weighted by 31 * 31
    // and LatestVersion by 31, and swapping two different versions normally changes the hash.
    std::size_t Hash() const
    {
        std::size_t h = std::hash<std::string>{}("UpdaterInitializedMessage");
        h = h * 31 + std::hash<bool>{}(IsInitialized);
        h = h * 31 + std::hash<std::int32_t>{}(CurrentVersion);
        h = h * 31 + std::hash<std::int32_t>{}(LatestVersion);
        h = h * 31 + std::hash<std::int32_t>{}(UpdaterVersion);
        return h;
    }
};

} // namespace Launcher::Zelm::Messages

template <>
struct std::hash<Launcher::Zelm::Messages::UpdaterInitializedMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::UpdaterInitializedMessage& m) const noexcept { return m.Hash(); }
};
