/*
 * Reads a JSON object into a std::map and writes one back. Values go through ReadAny, so nested
 * objects and arrays stay whole as DOM values. The map sorts its keys, so they are written in that
 * order, not the order read.
 */
#pragma once

// A map from text to any JSON value: only a JSON object; a repeated key takes its last value.

#include "Updater.Core/Json/JsonTypeInfo.h"

#include <map>
#include <string>
#include <utility>

namespace Updater::Core::Json {

class JsonMapInfo final : public JsonTypeInfo<std::map<std::string, nlohmann::ordered_json>> {
public:
    using Map = std::map<std::string, nlohmann::ordered_json>;

    JsonMapInfo() : JsonTypeInfo<Map>("Dictionary<String, Object>", /*isReference*/ true) {}

    void Read(JsonReader& reader, Map& out) const override
    {
        const JsonToken& first = reader.Next();
        if (first.TokenKind != JsonToken::Kind::ObjectStart)
            reader.FailConvert(Name(), JsonReader::Describe(first) + " is not a JSON object");
        // Filled aside and moved at the end, so out keeps its old contents if an exception leaves
        // the loop.
        Map map;
        while (reader.Peek().TokenKind != JsonToken::Kind::ObjectEnd) {
            // The key token has to be consumed before ReadAny can take the value.
            std::string key = std::move(reader.Next().Text);
            map[std::move(key)] = reader.ReadAny();
        }
        reader.Next();
        out = std::move(map);
    }

    void Write(const Map& value, nlohmann::ordered_json& out) const override
    {
        // Makes an empty map come out as {} rather than null.
        out = nlohmann::ordered_json::object();
        for (const auto& [key, item] : value)
            out[key] = item;
    }
};

} // namespace Updater::Core::Json
