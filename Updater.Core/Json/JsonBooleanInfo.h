/*
 * Converts between a JSON boolean token and a bool, with no coercion from numbers or quoted text.
 */
#pragma once

// A boolean: only the JSON literals true and false.

#include "Updater.Core/Json/JsonTypeInfo.h"

namespace Updater::Core::Json {

class JsonBooleanInfo final : public JsonTypeInfo<bool> {
public:
    JsonBooleanInfo() : JsonTypeInfo<bool>("Boolean", /*isReference*/ false) {}

    void Read(JsonReader& reader, bool& out) const override
    {
        const JsonToken& t = reader.Next();
        // JSON null is refused here too, since its token is not of the Boolean kind.
        if (t.TokenKind != JsonToken::Kind::Boolean)
            reader.FailConvert(Name(), JsonReader::Describe(t) + " is not a boolean");
        out = t.Boolean;
    }

    void Write(const bool& value, nlohmann::ordered_json& out) const override { out = value; }
};

} // namespace Updater::Core::Json
