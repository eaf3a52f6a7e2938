/*
 * Holds entries in one mutex-guarded map of std::any, each either the object a caller stored or
 * the parsed JSON that PutJson put there. Reads, writes and deletes run as tasks that capture the
 * raw this pointer, so the store must outlive any task still running. Contains, JsonOf and PutJson
 * work on the same map directly in the caller's thread, so await a write or delete before checking
 * its effect with them.
 */
#pragma once

// An ISecureStore that keeps its entries in memory and converts JSON entries (as after a restart)
// through the given context. Reads, writes and deletes can be made to fail.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Services/ISecureStore.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace LauncherTests {

class InMemorySecureStore final : public Updater::Core::Services::ISecureStore {
public:
    explicit InMemorySecureStore(std::shared_ptr<const Updater::Core::Json::JsonSerializerContext> context)
        : context_(std::move(context))
    {
    }

    QFuture<void> DeleteAsync(const std::string& key) override
    {
        return Updater::Core::Common::Tasks::Run([this, key] {
            // The flag is tested when the task runs, not when it is requested, and before the
            // erase, so a failed delete leaves the entry in place.
            if (FailDelete)
                throw Updater::Core::Common::IOException("store delete failed");
            std::lock_guard lock(mutex_);
            // Erasing an absent key does nothing, so deleting twice succeeds.
            values_.erase(key);
        });
    }

    void Dispose() override {}

    bool Contains(const std::string& key) const
    {
        std::lock_guard lock(mutex_);
        return values_.contains(key);
    }
    // The entry as the store would write it to its file.
    std::string JsonOf(const std::string& key) const
    {
        std::lock_guard lock(mutex_);
        // A missing key makes at() throw std::out_of_range instead of returning empty text.
        return context_->SerializeAny(values_.at(key));
    }
    // An entry as a load from the file leaves it: a parsed JSON value.
    void PutJson(const std::string& key, std::string_view json)
    {
        std::lock_guard lock(mutex_);
        values_[key] = std::any(Updater::Core::Json::JsonSerializerContext::Parse(json));
    }

    std::atomic<bool> FailGet{false};
    std::atomic<bool> FailSet{false};
    std::atomic<bool> FailDelete{false};

protected:
    void GetAnyAsync(const std::string& key, const ValueType& type, GetCompletion completion) override
    {
        Updater::Core::Common::Tasks::Start([this, key, type, completion = std::move(completion)] {
            std::optional<std::any> value;
            try {
                if (FailGet)
                    throw Updater::Core::Common::IOException("store read failed");
                std::lock_guard lock(mutex_);
                const auto it = values_.find(key);
                if (it != values_.end()) {
                    // An exact type match returns a copy of the stored object; otherwise a JSON
                    // entry is converted to the requested type. An entry of some other type leaves
                    // value empty, just like a missing key.
                    if (std::type_index(it->second.type()) == type.Type)
                        value = it->second;
                    else if (const auto* json = std::any_cast<nlohmann::ordered_json>(&it->second))
                        value = type.FromJson(*context_, *json);
                }
            } catch (...) {
                completion(std::nullopt, std::current_exception());
                return;
            }
            // Called outside the try, so an exception from the completion itself cannot trigger a
            // second call, and the mutex is already released.
            completion(std::move(value), nullptr);
        });
    }

    QFuture<void> SetAnyAsync(const std::string& key, std::any value) override
    {
        return Updater::Core::Common::Tasks::Run([this, key, value = std::move(value)] {
            if (FailSet)
                throw Updater::Core::Common::IOException("store write failed");
            std::lock_guard lock(mutex_);
            values_[key] = value;
        });
    }

private:
    std::shared_ptr<const Updater::Core::Json::JsonSerializerContext> context_;
    mutable std::mutex mutex_;
    std::map<std::string, std::any> values_;
};

} // namespace LauncherTests
