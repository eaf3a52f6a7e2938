#pragma once

// An array or list: only a JSON array, each element read as the element type. An element that is
// JSON null is refused, since the vector cannot hold "none".

#include "Updater.Core/Json/JsonTypeInfo.h"

#include <utility>
#include <vector>

namespace Updater::Core::Json {

template <class E>
class JsonArrayInfo final : public JsonTypeInfo<std::vector<E>> {
public:
    explicit JsonArrayInfo(const JsonTypeInfo<E>& element)
        : JsonTypeInfo<std::vector<E>>(element.Name() + "[]", /*isReference*/ true), element_(element)
    {
    }

    void Read(JsonReader& reader, std::vector<E>& out) const override
    {
        const JsonToken& first = reader.Next();
        if (first.TokenKind != JsonToken::Kind::ArrayStart)
            reader.FailConvert(this->Name(), JsonReader::Describe(first) + " is not a JSON array");
        std::vector<E> items;
        for (std::size_t index = 0; reader.Peek().TokenKind != JsonToken::Kind::ArrayEnd; ++index) {
            reader.PushIndex(index);
            if (reader.Peek().TokenKind == JsonToken::Kind::Null && !element_.ReadsNull())
                reader.FailConvert(element_.Name(), "an array element cannot be null");
            element_.Read(reader, items.emplace_back());
            reader.Pop();
        }
        reader.Next();
        items.shrink_to_fit();  // a long list read once and then kept: no room for growth
        out = std::move(items);
    }

    void Write(const std::vector<E>& value, nlohmann::ordered_json& out) const override
    {
        out = nlohmann::ordered_json::array();
        for (const E& item : value)
            element_.Write(item, out.emplace_back());
    }

private:
    const JsonTypeInfo<E>& element_;
};

} // namespace Updater::Core::Json
