#pragma once

// One value filling a hole of a message template. Text is inserted as it is (MessageTemplate only
// escapes its control characters), numbers in the invariant form, booleans and JSON values as
// JSON, anything with an ADL-visible ToString() through that function.

#include "Updater.Core/Platform/Utf8.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Updater::Core::Logging {

class LogValue {
public:
    LogValue() = default;

    template <class T>
    static LogValue From(const T& value)
    {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<U, LogValue>)
            return value;
        else if constexpr (std::is_same_v<U, bool>)
            return LogValue(value ? "true" : "false");
        else if constexpr (std::is_convertible_v<const U&, std::string_view>)
            return LogValue(std::string(std::string_view(value)));
        else if constexpr (std::is_same_v<U, QString>)
            return LogValue(value.toStdString());
        else if constexpr (std::is_same_v<U, std::filesystem::path>)
            return LogValue(Platform::Utf8::Display(value));
        else if constexpr (std::is_same_v<U, std::nullptr_t>)
            return LogValue("null");
        else if constexpr (std::is_arithmetic_v<U>)
            return LogValue(nlohmann::json(value).dump());
        else if constexpr (requires { ToString(value); })
            return From(ToString(value));
        else if constexpr (requires { value.ToString(); })
            return From(value.ToString());
        else if constexpr (requires { value.has_value(); *value; })
            return value.has_value() ? From(*value) : LogValue("null");
        else if constexpr (std::is_enum_v<U>)
            return LogValue(std::to_string(static_cast<std::underlying_type_t<U>>(value)));
        else
            return LogValue(nlohmann::json(value).dump());
    }

    const std::string& Text() const noexcept { return text_; }

private:
    explicit LogValue(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

} // namespace Updater::Core::Logging
