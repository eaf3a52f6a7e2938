#pragma once

// One token of a JSON text, as the tokenizer hands it to the reader. Duplicate members stay
// separate tokens, so every occurrence is checked against the member's type.

#include <cstdint>
#include <string>

namespace Updater::Core::Json {

struct JsonToken {
    enum class Kind : std::uint8_t {
        ObjectStart,
        ObjectEnd,
        ArrayStart,
        ArrayEnd,
        Key,      // Text holds the member name
        String,   // Text holds the value
        Integer,  // a negative integer in Integer
        Unsigned, // a non-negative integer in Unsigned
        Float,    // a number with fraction or exponent, or an integer beyond 64 bits; Text holds
                  // its source text when known
        Boolean,
        Null,
    };

    Kind TokenKind = Kind::Null;
    bool Boolean = false;
    std::int64_t Integer = 0;
    std::uint64_t Unsigned = 0;
    double Float = 0;
    std::string Text;
};

} // namespace Updater::Core::Json
