/*
 * Looks up metadata by runtime type, turns failed lookups into exceptions, and writes values whose
 * type is known only at run time. SerializeAny builds a DOM value through ToJsonAny and hands it
 * to Dump, which produces the text.
 */
#include "Updater.Core/Json/JsonSerializerContext.h"

#include "Updater.Core/Common/TypeName.h"

namespace Updater::Core::Json {

const JsonTypeInfoBase* JsonSerializerContext::Find(const std::type_info& type) const
{
    // The map owns the info objects, so the returned pointer stays valid as long as the context
    // does. Null means the type was not registered.
    const auto it = types_.find(type);
    return it == types_.end() ? nullptr : it->second.get();
}

void JsonSerializerContext::ThrowNotSupported(const std::type_info& type)
{
    throw Common::NotSupportedException("The JSON serializer context has no metadata for type '" +
                                        Common::TypeName::Of(type) + "'.");
}

void JsonSerializerContext::ThrowUnresolved(const std::string& usedBy, const std::type_info& type)
{
    throw Common::InvalidOperationException("The JSON serializer context has no metadata for type '" +
                                            Common::TypeName::Of(type) + "' (used by " + usedBy +
                                            "); register it before the types that use it.");
}

std::string JsonSerializerContext::Dump(const nlohmann::ordered_json& value)
{
    try {
        // An indent of -1 gives compact output on one line. The strict handler makes invalid UTF-8
        // in a string throw type_error, which is turned into a JsonException below.
        return value.dump(-1, ' ', /*ensure_ascii*/ true, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::ordered_json::type_error& e) {
        throw JsonException(std::string("The value cannot be written as JSON: ") + e.what());
    }
}

nlohmann::ordered_json JsonSerializerContext::ToJsonAny(const std::any& value) const
{
    // A default-constructed DOM value is null, which is the result for an empty any.
    nlohmann::ordered_json out;
    if (!value.has_value())
        return out;
    const JsonTypeInfoBase* info = Find(value.type());
    if (!info)
        ThrowNotSupported(value.type());
    info->WriteAny(value, out);
    return out;
}

std::string JsonSerializerContext::SerializeAny(const std::any& value) const
{
    return Dump(ToJsonAny(value));
}

nlohmann::json JsonSerializerContext::Parse(std::string_view utf8Text)
{
    JsonReader reader(JsonTokenizer::FromText(utf8Text));
    return reader.ReadAny();
}

} // namespace Updater::Core::Json
