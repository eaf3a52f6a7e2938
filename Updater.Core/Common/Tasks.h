#pragma once

// Asynchronous operations are QFutures. Tasks::Run starts work on the project's thread pool through
// a QPromise, so an exception thrown by the work reaches the future with its own type
// (QtConcurrent::run would wrap it in QUnhandledException).

#include "Updater.Core/Common/ThreadSanitizer.h"

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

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
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        // The job is complete before it is released, so the pool thread sees all of it.
        std::function<void()> job = [promise, work = std::forward<F>(work)]() mutable {
            ThreadSanitizer::Acquire(&Pool());
            Complete(*promise, work);
        };
        ThreadSanitizer::Release(&Pool());
        Pool().start(std::move(job));
        return future;
    }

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

private:
    template <class R, class F>
    static void Complete(QPromise<R>& promise, F& work)
    {
        try {
            if constexpr (std::is_void_v<R>)
                work();
            else
                promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
        ThreadSanitizer::Release(promise.future());
        promise.finish();
    }

    template <class T>
    static void Wait(QFuture<T>& future)
    {
        const bool onPool = !future.isFinished() && Pool().contains(QThread::currentThread());
        if (onPool)
            Pool().releaseThread();
        try {
            future.waitForFinished(); // rethrows a stored exception
        } catch (...) {
            if (onPool)
                Pool().reserveThread();
            ThreadSanitizer::Acquire(future);
            throw;
        }
        if (onPool)
            Pool().reserveThread();
        ThreadSanitizer::Acquire(future);
    }
};

} // namespace Updater::Core::Common
