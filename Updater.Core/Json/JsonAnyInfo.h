#pragma once

// Any JSON value, kept as a DOM value; JSON null reads as a null value.

#include "Updater.Core/Json/JsonTypeInfo.h"

namespace Updater::Core::Json {

class JsonAnyInfo final : public JsonTypeInfo<nlohmann::json> {
public:
    JsonAnyInfo() : JsonTypeInfo<nlohmann::json>("Object", /*isReference*/ true, /*readsNull*/ true) {}

    void Read(JsonReader& reader, nlohmann::json& out) const override { out = reader.ReadAny(); }

    void Write(const nlohmann::json& value, nlohmann::ordered_json& out) const override
    {
        out = nlohmann::ordered_json(value);
    }
};

} // namespace Updater::Core::Json
