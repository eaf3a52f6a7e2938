#pragma once

// Compile-time JSON metadata for a fixed set of types, and reading and writing through it.
// A derived context registers every type it serves in its constructor (element and member types
// before the types that use them) and is immutable afterwards, so one instance can serve many
// threads. A type without metadata makes every operation throw NotSupportedException.
//
// Reading: the text rules of JsonTokenizer, then the type's reader. A top-level null gives none
// for reference-like types (records, string, arrays, maps, any value) and optional value types;
// any error throws JsonException and no partial value escapes.
// Writing: compact JSON, record members in table order, "none" as null.

#include "Updater.Core/Common/TypeTraits.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Json/JsonAnyInfo.h"
#include "Updater.Core/Json/JsonArrayInfo.h"
#include "Updater.Core/Json/JsonBooleanInfo.h"
#include "Updater.Core/Json/JsonDateTimeInfo.h"
#include "Updater.Core/Json/JsonException.h"
#include "Updater.Core/Json/JsonIntegerInfo.h"
#include "Updater.Core/Json/JsonMapInfo.h"
#include "Updater.Core/Json/JsonMember.h"
#include "Updater.Core/Json/JsonNullableInfo.h"
#include "Updater.Core/Json/JsonReader.h"
#include "Updater.Core/Json/JsonRecordInfo.h"
#include "Updater.Core/Json/JsonStringInfo.h"
#include "Updater.Core/Json/JsonTokenizer.h"
#include "Updater.Core/Json/JsonTypeInfo.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Updater::Core::Json {

class JsonSerializerContext {
public:
    virtual ~JsonSerializerContext() = default;
    JsonSerializerContext(const JsonSerializerContext&) = delete;
    JsonSerializerContext& operator=(const JsonSerializerContext&) = delete;

    template <class T>
    bool HasTypeInfo() const
    {
        return Find(typeid(T)) != nullptr;
    }

    // Throws NotSupportedException for a type without metadata.
    template <class T>
    const JsonTypeInfo<T>& GetTypeInfo() const
    {
        const JsonTypeInfoBase* info = Find(typeid(T));
        if (!info)
            ThrowNotSupported(typeid(T));
        return static_cast<const JsonTypeInfo<T>&>(*info);
    }

    template <class T>
    std::optional<T> Deserialize(std::string_view utf8Text) const
    {
        const JsonTypeInfo<T>& info = GetTypeInfo<T>();
        return Read(info, JsonTokenizer::FromText(utf8Text));
    }

    // Only an actual DOM value picks this overload; text (std::string, char*) never converts to one.
    template <class T, class Value>
        requires std::same_as<Value, nlohmann::ordered_json>
    std::optional<T> Deserialize(const Value& value) const
    {
        const JsonTypeInfo<T>& info = GetTypeInfo<T>();
        return Read(info, JsonTokenizer::FromValue(value));
    }

    template <class T>
    nlohmann::ordered_json ToJson(const T& value) const
    {
        nlohmann::ordered_json out;
        GetTypeInfo<T>().Write(value, out);
        return out;
    }

    template <class T>
    std::string Serialize(const T& value) const
    {
        return Dump(ToJson(value));
    }

    // By the type the any holds; an empty any is null.
    nlohmann::ordered_json ToJsonAny(const std::any& value) const;
    std::string SerializeAny(const std::any& value) const;

    // One JSON value under the text rules, as a DOM value (members in the order read; a repeated
    // member takes its last value).
    static nlohmann::ordered_json Parse(std::string_view utf8Text);

protected:
    JsonSerializerContext() = default;

    // Registers a type without a member table: bool, int32, int64, std::string, QDateTime,
    // nlohmann::ordered_json (any value), std::map<std::string, nlohmann::ordered_json>,
    // std::optional of a registered value type, or std::vector of a registered type.
    template <class T>
    void Add()
    {
        if constexpr (std::is_same_v<T, bool>)
            Register<T>(std::make_unique<JsonBooleanInfo>());
        else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
            Register<T>(std::make_unique<JsonIntegerInfo<T>>());
        else if constexpr (std::is_same_v<T, std::string>)
            Register<T>(std::make_unique<JsonStringInfo>());
        else if constexpr (std::is_same_v<T, QDateTime>)
            Register<T>(std::make_unique<JsonDateTimeInfo>());
        else if constexpr (std::is_same_v<T, nlohmann::ordered_json>)
            Register<T>(std::make_unique<JsonAnyInfo>());
        else if constexpr (std::is_same_v<T, JsonMapInfo::Map>)
            Register<T>(std::make_unique<JsonMapInfo>());
        else if constexpr (Common::IsOptional<T>::value) {
            using V = typename T::value_type;
            const JsonTypeInfo<V>& inner = Resolve<V>("optional value");
            if (inner.IsReference())
                throw Common::InvalidOperationException("optional<" + inner.Name() +
                                                        "> is the nullable form of a reference type; "
                                                        "register " + inner.Name() + " only");
            Register<T>(std::make_unique<JsonNullableInfo<V>>(inner));
        } else if constexpr (Common::IsVector<T>::value) {
            using E = typename T::value_type;
            Register<T>(std::make_unique<JsonArrayInfo<E>>(Resolve<E>("array element")));
        } else {
            static_assert(sizeof(T) == 0, "records need a name and a member table");
        }
    }

    // Registers a record under its name with its member table and its factory of empty instances
    // (value-initialisation when none is given).
    template <class T>
    void Add(std::string name, std::vector<JsonMember<T>> members, std::function<T()> create = {})
    {
        Register<T>(std::make_unique<JsonRecordInfo<T>>(std::move(name), std::move(members), std::move(create)));
    }

    // A member of record T: field of T (or of a base of T), its JSON name, required or not. The
    // field's type must be registered, or be std::optional of a registered reference-like type
    // (std::string, a vector, a record, a map), which then reads JSON null as none.
    template <class T, class C, class M>
    JsonMember<T> Member(M C::*field, std::string jsonName, bool required = false) const
    {
        static_assert(std::is_base_of_v<C, T>, "the field must belong to the record or one of its bases");
        JsonMember<T> member;
        member.Name = std::move(jsonName);
        member.Required = required;
        if (const JsonTypeInfoBase* direct = Find(typeid(M))) {
            const auto& info = static_cast<const JsonTypeInfo<M>&>(*direct);
            member.Read = [&info, field](JsonReader& reader, T& record) {
                M& target = record.*field;
                if (reader.Peek().TokenKind == JsonToken::Kind::Null && !info.ReadsNull())
                    reader.FailConvert(info.Name(), "null is not allowed here");
                info.Read(reader, target);
            };
            member.Write = [&info, field](const T& record, nlohmann::ordered_json& out) {
                info.Write(record.*field, out);
            };
            return member;
        }
        if constexpr (Common::IsOptional<M>::value) {
            using R = typename M::value_type;
            const JsonTypeInfo<R>& info = Resolve<R>(member.Name);
            if (!info.IsReference())
                throw Common::InvalidOperationException("member " + member.Name + ": register optional<" +
                                                        info.Name() + "> for an optional value type");
            member.Read = [&info, field](JsonReader& reader, T& record) {
                M& target = record.*field;
                if (reader.Peek().TokenKind == JsonToken::Kind::Null) {
                    reader.Next();
                    target.reset();
                    return;
                }
                R value{};
                info.Read(reader, value);
                target = std::move(value);
            };
            member.Write = [&info, field](const T& record, nlohmann::ordered_json& out) {
                const M& source = record.*field;
                if (source)
                    info.Write(*source, out);
                else
                    out = nullptr;
            };
            return member;
        } else {
            ThrowUnresolved(member.Name, typeid(M));
        }
    }

private:
    template <class T>
    void Register(std::unique_ptr<JsonTypeInfo<T>> info)
    {
        const std::type_index type = typeid(T);
        if (types_.contains(type))
            throw Common::InvalidOperationException("type " + info->Name() + " is registered twice");
        types_.emplace(type, std::move(info));
    }

    template <class T>
    const JsonTypeInfo<T>& Resolve(const std::string& usedBy) const
    {
        const JsonTypeInfoBase* info = Find(typeid(T));
        if (!info)
            ThrowUnresolved(usedBy, typeid(T));
        return static_cast<const JsonTypeInfo<T>&>(*info);
    }

    template <class T>
    static std::optional<T> Read(const JsonTypeInfo<T>& info, std::vector<JsonToken> tokens)
    {
        JsonReader reader(std::move(tokens));
        if (reader.Peek().TokenKind == JsonToken::Kind::Null && !info.ReadsNull()) {
            if (!info.IsReference())
                reader.FailConvert(info.Name(), "null is not allowed here");
            return std::nullopt;
        }
        T value{};
        info.Read(reader, value);
        if constexpr (Common::IsOptional<T>::value) {
            // A top-level null for an optional value type is none as well.
            if (!value)
                return std::nullopt;
        }
        return value;
    }

    const JsonTypeInfoBase* Find(const std::type_info& type) const;
    [[noreturn]] static void ThrowNotSupported(const std::type_info& type);
    [[noreturn]] static void ThrowUnresolved(const std::string& usedBy, const std::type_info& type);
    static std::string Dump(const nlohmann::ordered_json& value);

    std::unordered_map<std::type_index, std::unique_ptr<JsonTypeInfoBase>> types_;
};

} // namespace Updater::Core::Json
