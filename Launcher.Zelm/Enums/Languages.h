#pragma once

#include <cstdint>

namespace Launcher::Zelm::Enums {

// Any 32-bit value read from the settings file is kept as it is; only these two are named.
enum class Languages : std::int32_t {
    Ru = 0,
    En = 1,
};

} // namespace Launcher::Zelm::Enums
