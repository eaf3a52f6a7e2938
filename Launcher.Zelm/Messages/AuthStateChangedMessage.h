/*
 * A signal without data: the type itself is the message, so any two instances are equal and print
 * the same text.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct AuthStateChangedMessage {

    friend bool operator==(const AuthStateChangedMessage&, const AuthStateChangedMessage&) = default;

    std::string ToString() const
    {
        return "AuthStateChangedMessage { }";
    }

    // Constant, since equal objects have to hash alike.
    std::size_t Hash() const
    {
        return std::hash<std::string>{}("AuthStateChangedMessage");
    }
};

} // namespace Launcher::Zelm::Messages

template <>
struct std::hash<Launcher::Zelm::Messages::AuthStateChangedMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::AuthStateChangedMessage& m) const noexcept { return m.Hash(); }
};
