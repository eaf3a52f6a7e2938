#pragma once

// Text: only a JSON string. JSON null is "none", which only an optional member can hold; a plain
// std::string target refuses it.

#include "Updater.Core/Json/JsonTypeInfo.h"

#include <string>

namespace Updater::Core::Json {

class JsonStringInfo final : public JsonTypeInfo<std::string> {
public:
    JsonStringInfo() : JsonTypeInfo<std::string>("String", /*isReference*/ true) {}

    void Read(JsonReader& reader, std::string& out) const override
    {
        JsonToken& t = reader.Next();
        if (t.TokenKind != JsonToken::Kind::String)
            reader.FailConvert(Name(), JsonReader::Describe(t) + " is not a string");
        out = t.Text;
    }

    void Write(const std::string& value, nlohmann::ordered_json& out) const override { out = value; }
};

} // namespace Updater::Core::Json
