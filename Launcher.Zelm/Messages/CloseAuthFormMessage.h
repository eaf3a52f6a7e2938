/*
 * A message with no fields, told apart from others by its type alone; its text and hash are
 * therefore fixed.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct CloseAuthFormMessage {

    friend bool operator==(const CloseAuthFormMessage&, const CloseAuthFormMessage&) = default;

    std::string ToString() const
    {
        return "CloseAuthFormMessage { }";
    }

    std::size_t Hash() const
    {
        return std::hash<std::string>{}("CloseAuthFormMessage");
    }
};

} // namespace Launcher::Zelm::Messages

// Lets the message serve as a key in unordered standard containers.
template <>
struct std::hash<Launcher::Zelm::Messages::CloseAuthFormMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::CloseAuthFormMessage& m) const noexcept { return m.Hash(); }
};
