/*
 * An empty value type that acts as a bare signal; comparison, text and hash give the same result
 * for each instance.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct OpenAuthFormMessage {

    friend bool operator==(const OpenAuthFormMessage&, const OpenAuthFormMessage&) = default;

    std::string ToString() const
    {
        return "OpenAuthFormMessage { }";
    }

    std::size_t Hash() const
    {
        return std::hash<std::string>{}("OpenAuthFormMessage");
    }
};

} // namespace Launcher::Zelm::Messages

// Makes std::unordered_set and its relatives accept the message.
template <>
struct std::hash<Launcher::Zelm::Messages::OpenAuthFormMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::OpenAuthFormMessage& m) const noexcept { return m.Hash(); }
};
