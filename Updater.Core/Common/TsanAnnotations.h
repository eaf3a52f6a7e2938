#pragma once

// Qt's thread pool and futures synchronise through futexes inside libQt6Core, which
// ThreadSanitizer does not see. These marks tell it about the hand-offs the task helpers make
// (start of a task, completion seen by a waiter); they compile to nothing in other builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define UPDATER_TSAN_ACQUIRE(address) __tsan_acquire(const_cast<void*>(static_cast<const volatile void*>(address)))
#define UPDATER_TSAN_RELEASE(address) __tsan_release(const_cast<void*>(static_cast<const volatile void*>(address)))
#else
#define UPDATER_TSAN_ACQUIRE(address) ((void)0)
#define UPDATER_TSAN_RELEASE(address) ((void)0)
#endif
