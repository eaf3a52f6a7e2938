/*
 * Signals by type alone and holds no success flag or version, so one instance is as good as
 * another.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct UpdateFinishedMessage {

    friend bool operator==(const UpdateFinishedMessage&, const UpdateFinishedMessage&) = default;

    std::string ToString() const
    {
        return "UpdateFinishedMessage { }";
    }

    std::size_t Hash() const
    {
        return std::hash<std::string>{}("UpdateFinishedMessage");
    }
};

} // namespace Launcher::Zelm::Messages

// Needed for use as a key in hashed standard containers.
template <>
struct std::hash<Launcher::Zelm::Messages::UpdateFinishedMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::UpdateFinishedMessage& m) const noexcept { return m.Hash(); }
};
