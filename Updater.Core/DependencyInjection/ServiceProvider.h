#pragma once

// The built service container. Singletons are created on their first resolution, once, also when
// several threads ask at the same time; transients are created on every resolution and belong to
// the caller. Dispose (or the destructor) calls IDisposable::Dispose on the singletons the container
// created, in reverse order of their creation, exactly once, and then lets go of them. Resolving
// after disposal is an InvalidOperationException.

#include "Updater.Core/Common/IDisposable.h"
#include "Updater.Core/DependencyInjection/ServiceDescriptor.h"

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Updater::Core::DependencyInjection {

class ServiceProvider final : public Common::IDisposable {
public:
    explicit ServiceProvider(const std::vector<ServiceDescriptor>& descriptors);
    ~ServiceProvider() override;
    ServiceProvider(const ServiceProvider&) = delete;
    ServiceProvider& operator=(const ServiceProvider&) = delete;

    // The service, or nullptr when the type is not registered.
    template <class T>
    std::shared_ptr<T> GetService()
    {
        return std::static_pointer_cast<T>(Resolve(typeid(T), false));
    }

    // The service; an InvalidOperationException when the type is not registered.
    template <class T>
    std::shared_ptr<T> GetRequiredService()
    {
        return std::static_pointer_cast<T>(Resolve(typeid(T), true));
    }

    // Disposes the created singletons, last created first. The first error a Dispose throws is
    // passed on after every singleton had its turn.
    void Dispose() override;

private:
    struct Entry {
        ServiceDescriptor Descriptor;
        std::mutex Mutex;             // held while the singleton is created
        bool Created = false;
        std::shared_ptr<void> Instance;
    };

    std::shared_ptr<void> Resolve(std::type_index type, bool required);
    std::shared_ptr<void> ResolveSingleton(Entry& entry);
    void ThrowIfDisposed() const;

    std::unordered_map<std::type_index, std::unique_ptr<Entry>> entries_;
    mutable std::mutex stateMutex_;   // guards disposed_ and created_
    bool disposed_ = false;
    std::vector<Entry*> created_;     // singletons in order of creation
};

} // namespace Updater::Core::DependencyInjection
