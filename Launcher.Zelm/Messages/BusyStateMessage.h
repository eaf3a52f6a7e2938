/*
 * Carries one busy flag as a comparable, printable and hashable value; a default-made message says
 * not busy.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Launcher::Zelm::Messages {

struct BusyStateMessage {
    bool IsBusy{};

    friend bool operator==(const BusyStateMessage&, const BusyStateMessage&) = default;

    std::string ToString() const
    {
        return std::string("BusyStateMessage { ") + "IsBusy = " + (IsBusy ? "True" : "False") + " }";
    }

    // Mixes the flag into the hash of the type name; the unsigned arithmetic may wrap without
    // harm.
    std::size_t Hash() const
    {
        std::size_t h = std::hash<std::string>{}("BusyStateMessage");
        h = h * 31 + std::hash<bool>{}(IsBusy);
        return h;
    }
};

} // namespace Launcher::Zelm::Messages

template <>
struct std::hash<Launcher::Zelm::Messages::BusyStateMessage> {
    std::size_t operator()(const Launcher::Zelm::Messages::BusyStateMessage& m) const noexcept { return m.Hash(); }
};
