/*
 * Has nothing to carry, so receiving the type is the whole information and every instance equals
 * every other.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct CloseSettingsFormMessage {

    friend bool operator==(const CloseSettingsFormMessage&, const CloseSettingsFormMessage&) = default;

    std::string ToString() const
    {
        return "CloseSettingsFormMessage { }";
    }

    // Built from the type name, as there are no fields to mix in.
    std::size_t Hash() const
    {
        return std::hash<std::string>{}("CloseSettingsFormMessage");
    }
};

} // namespace Launcher::Zelm::Messages

template <>
struct std::hash<Launcher::Zelm::Messages::CloseSettingsFormMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::CloseSettingsFormMessage& m) const noexcept { return m.Hash(); }
};
