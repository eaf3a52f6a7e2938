#pragma once

// A small per-user store of named values, kept encrypted on disk. Keys are compared ordinally.
//
//   Tasks::Await(store->SetAsync("CurrentUser", user));
//   std::optional<User> user = Tasks::Await(store->GetAsync<User>("CurrentUser"));
//
// Values travel as std::any and are converted through the store's JSON serializer context, so
// every T used with a store needs metadata in that context (a value set in this run comes back
// as it was given, without conversion). SetAsync with an empty std::optional, a null pointer or
// an empty std::any is a "no value" argument error; a C string is kept as std::string.

#include "Updater.Core/Common/TypeTraits.h"
#include "Updater.Core/Common/IDisposable.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Json/JsonSerializerContext.h"

#include <QFuture>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace Updater::Core::Services {

class ISecureStore : public Common::IDisposable {
public:
    // The value stored under key as a T, or none when there is none or it does not convert.
    template <class T>
    QFuture<std::optional<T>> GetAsync(const std::string& key)
    {
        auto promise = std::make_shared<QPromise<std::optional<T>>>();
        QFuture<std::optional<T>> future = promise->future();
        promise->start();
        GetAnyAsync(key, ValueType::Of<T>(), [promise](std::optional<std::any> value, std::exception_ptr error) {
            Common::Tasks::MarkOutcome();
            if (error)
                promise->setException(error);
            else if (value)
                promise->addResult(std::optional<T>(std::any_cast<T>(std::move(*value))));
            else
                promise->addResult(std::optional<T>());
            promise->finish();
        });
        return future;
    }

    template <class T>
    QFuture<void> SetAsync(const std::string& key, T value)
    {
        return SetAnyAsync(key, ToAny(std::move(value)));
    }

    virtual QFuture<void> DeleteAsync(const std::string& key) = 0;

protected:
    // What a reader asks for: the type, and how to make one from JSON with a context.
    struct ValueType {
        std::type_index Type = typeid(void);
        std::optional<std::any> (*FromText)(const Json::JsonSerializerContext&, std::string_view) = nullptr;
        std::optional<std::any> (*FromJson)(const Json::JsonSerializerContext&, const nlohmann::ordered_json&) = nullptr;

        template <class T>
        static ValueType Of()
        {
            ValueType type;
            type.Type = typeid(T);
            type.FromText = [](const Json::JsonSerializerContext& context,
                               std::string_view text) -> std::optional<std::any> {
                std::optional<T> value = context.Deserialize<T>(text);
                if (!value)
                    return std::nullopt;
                return std::any(std::move(*value));
            };
            type.FromJson = [](const Json::JsonSerializerContext& context,
                               const nlohmann::ordered_json& json) -> std::optional<std::any> {
                std::optional<T> value = context.Deserialize<T>(json);
                if (!value)
                    return std::nullopt;
                return std::any(std::move(*value));
            };
            return type;
        }
    };

    // Called once, on any thread, with a value of exactly the requested type or none, or with the
    // error that fails the task.
    using GetCompletion = std::function<void(std::optional<std::any>, std::exception_ptr)>;

    virtual void GetAnyAsync(const std::string& key, const ValueType& type, GetCompletion completion) = 0;
    // An empty value is the "no value" argument error.
    virtual QFuture<void> SetAnyAsync(const std::string& key, std::any value) = 0;

private:
    template <class T>
    static std::any ToAny(T value)
    {
        if constexpr (std::is_same_v<T, std::any>)
            return value;
        else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
            return value == nullptr ? std::any() : std::any(std::string(value));
        else if constexpr (Common::IsOptional<T>::value)
            return value ? std::any(std::move(*value)) : std::any();
        else if constexpr (std::is_pointer_v<T> || Common::IsSharedPointer<T>::value)
            return value == nullptr ? std::any() : std::any(std::move(value));
        else
            return std::any(std::move(value));
    }
};

} // namespace Updater::Core::Services
