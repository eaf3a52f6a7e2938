/*
 * A request without parameters: a receiver learns nothing beyond the type, and all instances are
 * interchangeable.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct RequestFullCheckMessage {

    friend bool operator==(const RequestFullCheckMessage&, const RequestFullCheckMessage&) = default;

    std::string ToString() const
    {
        return "RequestFullCheckMessage { }";
    }

    std::size_t Hash() const
    {
        return std::hash<std::string>{}("RequestFullCheckMessage");
    }
};

} // namespace Launcher::Zelm::Messages

// Forwards to Hash, so the standard containers and direct callers get the same number.
template <>
struct std::hash<Launcher::Zelm::Messages::RequestFullCheckMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::RequestFullCheckMessage& m) const noexcept { return m.Hash(); }
};
