/*
 * Resolves services by type and owns the singletons it makes. Resolve runs a transient's factory
 * directly and sends a singleton through ResolveSingleton, which runs it under the entry's own
 * mutex. Factories may call back into the provider for their dependencies, so resolution can
 * recurse on one thread. stateMutex_ covers the disposed flag and the creation list, which Dispose
 * takes over once and walks backwards.
 */
#include "Updater.Core/DependencyInjection/ServiceProvider.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/TypeName.h"

#include <algorithm>
#include <exception>
#include <string>

namespace Updater::Core::DependencyInjection {

namespace {

// The singletons the current thread is creating, innermost last; a repeat is a dependency cycle.
thread_local std::vector<const void*> creating;

} // namespace

ServiceProvider::ServiceProvider(const std::vector<ServiceDescriptor>& descriptors)
{
    for (const auto& descriptor : descriptors) {
        // An Entry holds a mutex and so cannot be moved; on the heap its address also stays fixed
        // for created_ and creating.
        auto entry = std::make_unique<Entry>();
        entry->Descriptor = descriptor;
        entries_.insert_or_assign(descriptor.ServiceType, std::move(entry));
    }
}

ServiceProvider::~ServiceProvider()
{
    try {
        Dispose();
    } catch (...) {
        // A destructor cannot pass the error on; Dispose called by the owner does.
    }
}

void ServiceProvider::ThrowIfDisposed() const
{
    std::lock_guard lock(stateMutex_);
    if (disposed_)
        throw Common::InvalidOperationException(
            "Cannot access a disposed object. Object name: 'IServiceProvider'.");
}

std::shared_ptr<void> ServiceProvider::Resolve(std::type_index type, bool required)
{
    ThrowIfDisposed();
    const auto found = entries_.find(type);
    if (found == entries_.end()) {
        if (required)
            throw Common::InvalidOperationException("No service for type '" + Common::TypeName::Of(type) +
                                                    "' has been registered.");
        return nullptr;
    }
    Entry& entry = *found->second;
    std::shared_ptr<void> instance = entry.Descriptor.Lifetime == ServiceLifetime::Singleton
                                         ? ResolveSingleton(entry)
                                         : entry.Descriptor.Factory(*this);
    // A factory may return null: a required request treats that like a missing registration, an
    // optional one passes the null on.
    if (required && !instance)
        throw Common::InvalidOperationException("No service for type '" + Common::TypeName::Of(type) +
                                                "' has been registered.");
    return instance;
}

std::shared_ptr<void> ServiceProvider::ResolveSingleton(Entry& entry)
{
    // Must come before the lock: std::mutex is not recursive, and a thread re-entering its own
    // entry would lock it twice.
    if (std::find(creating.begin(), creating.end(), &entry) != creating.end())
        throw Common::InvalidOperationException("A circular dependency was detected for the service of type '" +
                                                Common::TypeName::Of(entry.Descriptor.ServiceType) + "'.");

    std::lock_guard lock(entry.Mutex);
    if (entry.Created)
        return entry.Instance;

    creating.push_back(&entry);
    std::shared_ptr<void> instance;
    try {
        instance = entry.Descriptor.Factory(*this);
    } catch (...) {
        creating.pop_back();
        throw; // not created: the next resolution tries again
    }
    creating.pop_back();

    bool disposedMeanwhile = false;
    {
        // Check and append share one lock, so either Dispose finds this entry in the list or this
        // thread sees the flag. Singletons made inside the factory are already listed: if A needs
        // B, the order is B, A, and Dispose takes A first.
        std::lock_guard state(stateMutex_);
        disposedMeanwhile = disposed_;
        if (!disposedMeanwhile)
            created_.push_back(&entry);
    }
    if (disposedMeanwhile) {
        // The container was disposed while this singleton was being made: it is not kept.
        if (auto* disposable = entry.Descriptor.AsDisposable(instance))
            disposable->Dispose();
        // disposed_ is never reset, so this throws and Created stays false.
        ThrowIfDisposed();
    }
    entry.Instance = std::move(instance);
    entry.Created = true;
    return entry.Instance;
}

void ServiceProvider::Dispose()
{
    std::vector<Entry*> created;
    {
        std::lock_guard state(stateMutex_);
        if (disposed_)
            return;
        disposed_ = true;
        created.swap(created_);
    }

    std::exception_ptr firstError;
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        Entry& entry = **it;
        std::shared_ptr<void> instance;
        {
            // ResolveSingleton lists the entry before it sets Instance, but holds this mutex
            // throughout, so locking here waits for the assignment.
            std::lock_guard lock(entry.Mutex);
            instance = entry.Instance;
        }
        try {
            if (auto* disposable = entry.Descriptor.AsDisposable(instance))
                disposable->Dispose();
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    // A second pass, so that the container keeps every instance alive until all Dispose calls are
    // over. released is declared outside the lock's scope, so a destructor it triggers runs with
    // the mutex free.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        std::shared_ptr<void> released;
        {
            std::lock_guard lock((*it)->Mutex);
            released.swap((*it)->Instance);
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace Updater::Core::DependencyInjection
