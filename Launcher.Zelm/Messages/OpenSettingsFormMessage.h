/*
 * A notice whose meaning lies in its type, with no state that could make two instances differ.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct OpenSettingsFormMessage {

    friend bool operator==(const OpenSettingsFormMessage&, const OpenSettingsFormMessage&) = default;

    std::string ToString() const
    {
        return "OpenSettingsFormMessage { }";
    }

    // The same number for each instance, which the defaulted equality requires.
    std::size_t Hash() const
    {
        return std::hash<std::string>{}("OpenSettingsFormMessage");
    }
};

} // namespace Launcher::Zelm::Messages

template <>
struct std::hash<Launcher::Zelm::Messages::OpenSettingsFormMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::OpenSettingsFormMessage& m) const noexcept { return m.Hash(); }
};
