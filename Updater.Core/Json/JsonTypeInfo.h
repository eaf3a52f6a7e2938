#pragma once

// The metadata of one type in a serializer context: how to read it from a JsonReader and how to
// write it as JSON. Built once when the context is made and read-only afterwards.

#include "Updater.Core/Json/JsonReader.h"

#include <nlohmann/json.hpp>

#include <any>
#include <string>
#include <typeindex>
#include <utility>

namespace Updater::Core::Json {

class JsonTypeInfoBase {
public:
    virtual ~JsonTypeInfoBase() = default;

    std::type_index Type() const noexcept { return type_; }
    // The name used in messages ("PatchFile", "Int32").
    const std::string& Name() const noexcept { return name_; }
    // A reference-like type (string, array, map, record, any value): JSON null is its "none",
    // so an optional<T> member of it reads null as none and a top-level null reads as none.
    bool IsReference() const noexcept { return isReference_; }
    // The reader itself takes JSON null (an optional value type, the any value).
    bool ReadsNull() const noexcept { return readsNull_; }

    // Writes a value held by an any of exactly this type.
    virtual void WriteAny(const std::any& value, nlohmann::ordered_json& out) const = 0;

protected:
    JsonTypeInfoBase(std::type_index type, std::string name, bool isReference, bool readsNull)
        : type_(type), name_(std::move(name)), isReference_(isReference), readsNull_(readsNull)
    {
    }

private:
    std::type_index type_;
    std::string name_;
    bool isReference_;
    bool readsNull_;
};

template <class T>
class JsonTypeInfo : public JsonTypeInfoBase {
public:
    // Reads the whole value that starts at the reader's current token into out; throws
    // JsonException (out is then unspecified; callers discard it).
    virtual void Read(JsonReader& reader, T& out) const = 0;
    virtual void Write(const T& value, nlohmann::ordered_json& out) const = 0;

    void WriteAny(const std::any& value, nlohmann::ordered_json& out) const final
    {
        Write(std::any_cast<const T&>(value), out);
    }

protected:
    JsonTypeInfo(std::string name, bool isReference, bool readsNull = false)
        : JsonTypeInfoBase(typeid(T), std::move(name), isReference, readsNull)
    {
    }
};

} // namespace Updater::Core::Json
