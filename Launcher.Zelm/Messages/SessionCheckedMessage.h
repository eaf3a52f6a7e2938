/*
 * Reports an event without its outcome: there is no field for a result, so instances are always
 * equal.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct SessionCheckedMessage {

    friend bool operator==(const SessionCheckedMessage&, const SessionCheckedMessage&) = default;

    std::string ToString() const
    {
        return "SessionCheckedMessage { }";
    }

    // Depends on the type name alone, in step with the equality.
    std::size_t Hash() const
    {
        return std::hash<std::string>{}("SessionCheckedMessage");
    }
};

} // namespace Launcher::Zelm::Messages

template <>
struct std::hash<Launcher::Zelm::Messages::SessionCheckedMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::SessionCheckedMessage& m) const noexcept { return m.Hash(); }
};
