#pragma once

// Hand-offs that pass through Qt's own synchronisation (QThreadPool queues, QFuture state) are
// invisible to ThreadSanitizer, because the distribution's Qt is not instrumented. Code that hands
// data over that way marks the hand-off here: Release before the other thread can see it, Acquire
// on the receiving side. Outside ThreadSanitizer builds these are empty.

#include <QFuture>
#include <QFutureInterfaceBase>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define UPDATER_THREAD_SANITIZER 1
#endif

namespace Updater::Core::Common {

class ThreadSanitizer {
public:
    static void Release([[maybe_unused]] const void* key)
    {
#ifdef UPDATER_THREAD_SANITIZER
        __tsan_release(const_cast<void*>(key));
#endif
    }

    static void Acquire([[maybe_unused]] const void* key)
    {
#ifdef UPDATER_THREAD_SANITIZER
        __tsan_acquire(const_cast<void*>(key));
#endif
    }

    // A future's shared state as the key: whoever finishes it releases, whoever waits acquires.
    template <class T>
    static void Release([[maybe_unused]] const QFuture<T>& future)
    {
#ifdef UPDATER_THREAD_SANITIZER
        Release(Key(future));
#endif
    }

    template <class T>
    static void Acquire([[maybe_unused]] const QFuture<T>& future)
    {
#ifdef UPDATER_THREAD_SANITIZER
        Acquire(Key(future));
#endif
    }

private:
    template <class T>
    static const void* Key(const QFuture<T>& future)
    {
        return &QFutureInterfaceBase::get(future).resultStoreBase();
    }
};

} // namespace Updater::Core::Common
