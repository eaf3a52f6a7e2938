#include "Updater.Core/DependencyInjection/ServiceProvider.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/TypeName.h"

#include <exception>
#include <string>

namespace Updater::Core::DependencyInjection {

namespace {

// The singletons the current thread is creating, innermost first, as a chain of frames on its
// stack; a repeat is a dependency cycle. A plain pointer: mingw-w64 frees a thread's storage
// before the destructors of its thread_local objects run, so none may have one.
struct Creating {
    const void* Entry;
    const Creating* Outer;
};
thread_local const Creating* creating = nullptr;

bool IsBeingCreated(const void* entry)
{
    for (const Creating* frame = creating; frame != nullptr; frame = frame->Outer)
        if (frame->Entry == entry)
            return true;
    return false;
}

// Marks a singleton as being created by this thread for the frame's lifetime.
class CreatingScope {
public:
    explicit CreatingScope(const void* entry) : frame_{entry, creating} { creating = &frame_; }
    ~CreatingScope() { creating = frame_.Outer; }
    CreatingScope(const CreatingScope&) = delete;
    CreatingScope& operator=(const CreatingScope&) = delete;

private:
    Creating frame_;
};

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
    if (IsBeingCreated(&entry))
        throw Common::InvalidOperationException("A circular dependency was detected for the service of type '" +
                                                Common::TypeName::Of(entry.Descriptor.ServiceType) + "'.");

    std::lock_guard lock(entry.Mutex);
    if (entry.Created)
        return entry.Instance;

    std::shared_ptr<void> instance;
    {
        const CreatingScope scope(&entry);
        instance = entry.Descriptor.Factory(*this); // on an error nothing is kept: the next resolution tries again
    }

    bool disposedMeanwhile = false;
    {
        std::lock_guard state(stateMutex_);
        disposedMeanwhile = disposed_;
        if (!disposedMeanwhile)
            created_.push_back(&entry);
    }
    if (disposedMeanwhile) {
        // The container was disposed while this singleton was being made: it is not kept.
        if (auto* disposable = entry.Descriptor.AsDisposable(instance))
            disposable->Dispose();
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
