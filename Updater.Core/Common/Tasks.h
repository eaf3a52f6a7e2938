#pragma once

// Asynchronous operations are QFutures. Tasks::Run starts work on the project's thread pool through
// a QPromise, so an exception thrown by the work reaches the future with its own type
// (QtConcurrent::run would wrap it in QUnhandledException).

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/TaskScheduler.h"
#include "Updater.Core/Common/TsanAnnotations.h"

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Updater::Core::Common {

class Tasks {
public:
    // The pool that runs every task of the updater core and the launcher services. Pool threads may
    // block on I/O; a pool thread that waits for another task goes through Await, which lends its
    // slot to the pool while it waits.
    static QThreadPool& Pool();

    template <class F>
    static auto Run(F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
    {
        using R = std::invoke_result_t<std::decay_t<F>>;
        // A wait on the future looks for its task in this pool, never in Qt's global one, which is
        // gone while the process's statics are destroyed (a store released then still waits).
        QFutureInterface<R> state;
        state.setThreadPool(&Pool());
        auto promise = std::make_shared<QPromise<R>>(std::move(state));
        QFuture<R> future = promise->future();
        promise->start();
        Start([promise, work = std::forward<F>(work)]() mutable { Complete(*promise, work); });
        return future;
    }

    // Runs the work on the pool without a future, for code that reports its outcome itself
    // (through a promise or a callback; call MarkOutcome just before reporting it).
    static void Start(std::function<void()> work)
    {
        std::function<void()> task = [work = std::move(work)] {
            UPDATER_TSAN_ACQUIRE(&startSync_);
            work();
        };
        UPDATER_TSAN_RELEASE(&startSync_); // after every write of the task's state
        started_.fetch_add(1, std::memory_order_relaxed);
        Pool().start(std::move(task));
    }

    // How many tasks Run and Start have handed to the pool so far, for measurements and tests.
    static std::uint64_t StartedCount() { return started_.load(std::memory_order_relaxed); }

    // Runs the work on the calling thread and gives its outcome as a finished future.
    template <class F>
    static auto RunSynchronously(F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
    {
        using R = std::invoke_result_t<std::decay_t<F>>;
        QPromise<R> promise;
        QFuture<R> future = promise.future();
        promise.start();
        Complete(promise, work);
        return future;
    }

    template <class T>
    static QFuture<std::decay_t<T>> FromResult(T&& value)
    {
        QPromise<std::decay_t<T>> promise;
        QFuture<std::decay_t<T>> future = promise.future();
        promise.start();
        promise.addResult(std::forward<T>(value));
        promise.finish();
        return future;
    }

    static QFuture<void> CompletedTask();

    // A task that ends after the delay. No thread waits for it: one timer thread of the process
    // completes it, so continuations belong on the pool (.then(&Tasks::Pool(), ...)) or on a
    // context object, not on the completing thread.
    static QFuture<void> Delay(std::chrono::milliseconds delay);

    // Hands over a task nobody will wait for: if it fails (other than by cancellation), its error
    // goes to TaskScheduler::UnobservedTaskException.
    template <class T>
    static void Forget(QFuture<T> future)
    {
        future.then([](QFuture<T> finished) {
            try {
                finished.waitForFinished(); // rethrows a stored exception
            } catch (const OperationCanceledException&) {
            } catch (...) {
                TaskScheduler::ReportUnobserved(std::current_exception());
            }
        });
    }

    template <class T = void>
    static QFuture<T> FromException(std::exception_ptr error)
    {
        QPromise<T> promise;
        QFuture<T> future = promise.future();
        promise.start();
        promise.setException(error);
        promise.finish();
        return future;
    }

    // Waits for the future and gives its result, rethrowing its exception with its own type. On a
    // thread of Pool() the thread's slot is released for the time of the wait, so nested waits
    // cannot starve the pool.
    template <class T>
    static T Await(QFuture<T> future)
    {
        Wait(future);
        if constexpr (std::is_void_v<T>)
            return;
        else
            return future.takeResult();
    }

    // For code that finishes a QPromise of its own (outside Run) which Await may wait for: call it
    // after the last write a waiter may read and before the outcome is reported. Empty outside
    // ThreadSanitizer builds.
    static void MarkOutcome() { UPDATER_TSAN_RELEASE(&doneSync_); }

private:
    // ThreadSanitizer marks for the hand-off of a task to a pool thread and of its outcome to a
    // waiter (Qt's own synchronisation is invisible to it).
    static inline char startSync_ = 0;
    static inline char doneSync_ = 0;
    static inline std::atomic<std::uint64_t> started_{0};

    template <class R, class F>
    static void Complete(QPromise<R>& promise, F& work)
    {
        // The mark comes before the outcome is reported: a waiter may see it from then on.
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                UPDATER_TSAN_RELEASE(&doneSync_);
            } else {
                R result = work();
                UPDATER_TSAN_RELEASE(&doneSync_);
                promise.addResult(std::move(result));
            }
        } catch (...) {
            UPDATER_TSAN_RELEASE(&doneSync_);
            promise.setException(std::current_exception());
        }
        promise.finish();
    }

    template <class T>
    static void Wait(QFuture<T>& future)
    {
        if (!future.isFinished()) {
            const bool onPool = Pool().contains(QThread::currentThread());
            if (onPool)
                Pool().releaseThread();
            try {
                future.waitForFinished();
            } catch (...) {
                if (onPool)
                    Pool().reserveThread();
                UPDATER_TSAN_ACQUIRE(&doneSync_);
                throw;
            }
            if (onPool)
                Pool().reserveThread();
        }
        UPDATER_TSAN_ACQUIRE(&doneSync_);
        future.waitForFinished(); // rethrows a stored exception
    }
};

} // namespace Updater::Core::Common
