#pragma once

// Any JSON value, kept as a DOM value whose object members stay in the order they were read or
// built; JSON null reads as a null value.

#include "Updater.Core/Json/JsonTypeInfo.h"

namespace Updater::Core::Json {

class JsonAnyInfo final : public JsonTypeInfo<nlohmann::ordered_json> {
public:
    JsonAnyInfo() : JsonTypeInfo<nlohmann::ordered_json>("Object", /*isReference*/ true, /*readsNull*/ true) {}

    void Read(JsonReader& reader, nlohmann::ordered_json& out) const override { out = reader.ReadAny(); }

    void Write(const nlohmann::ordered_json& value, nlohmann::ordered_json& out) const override { out = value; }
};

} // namespace Updater::Core::Json
