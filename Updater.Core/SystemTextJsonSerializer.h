#pragma once

// The JSON serializer of HTTP requests: reads and writes bodies through one metadata context
// (the core's or the launcher's) and holds nothing else, so it is safe to share between threads.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Json/JsonSerializerContext.h"

#include <any>
#include <istream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Updater::Core {

class SystemTextJsonSerializer {
public:
    explicit SystemTextJsonSerializer(std::shared_ptr<const Json::JsonSerializerContext> context)
        : context_(std::move(context))
    {
        if (!context_)
            throw Common::ArgumentNullException("context");
    }

    // A std::any is written by the type it holds; anything else by its own type.
    template <class T>
    std::string Serialize(const T& value) const
    {
        if constexpr (std::is_same_v<T, std::any>)
            return context_->SerializeAny(value);
        else
            return context_->Serialize(value);
    }

    // JSON null gives none; a text that breaks the reading rules throws Json::JsonException.
    template <class T>
    std::optional<T> Deserialize(std::string_view text) const
    {
        return context_->Deserialize<T>(text);
    }

    template <class T>
    std::optional<T> Deserialize(std::istream& stream) const
    {
        // Fail on a type without metadata before reading the stream.
        (void)context_->GetTypeInfo<T>();
        const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        if (stream.bad())
            throw Common::IOException("The JSON stream could not be read.");
        return context_->Deserialize<T>(text);
    }

    const Json::JsonSerializerContext& Context() const noexcept { return *context_; }

private:
    std::shared_ptr<const Json::JsonSerializerContext> context_;
};

} // namespace Updater::Core
