#pragma once

// A signed integer of 32 or 64 bits: only a JSON number written as an integer that fits. A quoted
// number, a fraction ("12.0"), an exponent ("1e3") or null is an error.

#include "Updater.Core/Json/JsonTypeInfo.h"

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace Updater::Core::Json {

template <class Int>
class JsonIntegerInfo final : public JsonTypeInfo<Int> {
    static_assert(std::is_same_v<Int, std::int32_t> || std::is_same_v<Int, std::int64_t>);

public:
    JsonIntegerInfo() : JsonTypeInfo<Int>(sizeof(Int) == 4 ? "Int32" : "Int64", /*isReference*/ false) {}

    void Read(JsonReader& reader, Int& out) const override
    {
        const JsonToken& t = reader.Next();
        switch (t.TokenKind) {
        case JsonToken::Kind::Integer:
            if (t.Integer < std::numeric_limits<Int>::min())
                reader.FailConvert(this->Name(), "the number is out of range");
            out = static_cast<Int>(t.Integer);
            return;
        case JsonToken::Kind::Unsigned:
            if (t.Unsigned > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
                reader.FailConvert(this->Name(), "the number is out of range");
            out = static_cast<Int>(t.Unsigned);
            return;
        case JsonToken::Kind::Float:
            // The parser hands over integers beyond 64 bits as floating point.
            if (!t.Text.empty() && t.Text.find_first_of(".eE") == std::string::npos)
                reader.FailConvert(this->Name(), "the number is out of range");
            reader.FailConvert(this->Name(), "a number with a fraction or exponent is not an integer");
        default: reader.FailConvert(this->Name(), JsonReader::Describe(t) + " is not an integer");
        }
    }

    void Write(const Int& value, nlohmann::ordered_json& out) const override { out = value; }
};

} // namespace Updater::Core::Json
