#pragma once

// An optional value type (optional<int32>, optional<int64>): JSON null gives no value, anything
// else is read as the underlying type. Written as null when it has no value.

#include "Updater.Core/Json/JsonTypeInfo.h"

#include <optional>
#include <utility>

namespace Updater::Core::Json {

template <class V>
class JsonNullableInfo final : public JsonTypeInfo<std::optional<V>> {
public:
    explicit JsonNullableInfo(const JsonTypeInfo<V>& inner)
        : JsonTypeInfo<std::optional<V>>("Nullable<" + inner.Name() + ">", /*isReference*/ false,
                                         /*readsNull*/ true),
          inner_(inner)
    {
    }

    void Read(JsonReader& reader, std::optional<V>& out) const override
    {
        if (reader.Peek().TokenKind == JsonToken::Kind::Null) {
            reader.Next();
            out.reset();
            return;
        }
        V value{};
        inner_.Read(reader, value);
        out = std::move(value);
    }

    void Write(const std::optional<V>& value, nlohmann::ordered_json& out) const override
    {
        if (value)
            inner_.Write(*value, out);
        else
            out = nullptr;
    }

private:
    const JsonTypeInfo<V>& inner_;
};

} // namespace Updater::Core::Json
