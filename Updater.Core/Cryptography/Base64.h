#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Updater::Core::Cryptography {

// Standard Base64 alphabet with "=" padding and no line breaks.
class Base64 {
public:
    static std::string Encode(std::span<const std::uint8_t> bytes);
    // White space (space, tab, CR, LF) between characters is ignored; anything else that is not
    // padded Base64 is a Common::FormatException.
    static std::vector<std::uint8_t> Decode(std::string_view text);
};

} // namespace Updater::Core::Cryptography
