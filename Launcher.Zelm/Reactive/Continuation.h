#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Launcher::Zelm::Reactive {

// Continuations that run on a receiver's thread only while the receiver lives. Each goes through a
// QFutureWatcher owned by the receiver: destroyed with the receiver before the task ends, the
// watcher takes the continuation with it and the returned task ends cancelled. (A
// `.then(context, ...)` whose context is gone when the task ends asserts in Qt 6.4's debug builds.)
// Call them on the receiver's thread.
class Continuation {
public:
    Continuation() = delete;

    // Calls done(finished) on the receiver's thread once future has finished (cancelled, failed or
    // not): at once when it has already finished and this is the receiver's thread, as a
    // continuation with a context does; otherwise from the watcher, which is gone after the call.
    template <class T, class F>
    static void Watch(QObject* receiver, const QFuture<T>& future, F&& done)
    {
        if (future.isFinished() && receiver->thread() == QThread::currentThread()) {
            done(future);
            return;
        }
        auto* watcher = new QFutureWatcher<T>(receiver);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
            [watcher, done = std::forward<F>(done)]() mutable {
                // Moved out first: the call may destroy the receiver, and the watcher with this slot.
                auto call = std::move(done);
                const QFuture<T> finished = watcher->future();
                watcher->deleteLater();
                call(finished);
            });
        watcher->setFuture(future);
    }

    // Like future.then(receiver, next). A next that takes the finished QFuture<T> is called however
    // the task ended (failed or cancelled too). One that takes the result (or nothing, for
    // QFuture<void>) is called only after a success: a failure passes on with its error, a
    // cancellation as a cancelled task. next's own result or error is the returned task's.
    template <class T, class F>
    static auto Then(QObject* receiver, const QFuture<T>& future, F&& next)
    {
        using Next = std::decay_t<F>;
        constexpr bool takesFuture = std::is_invocable_v<Next&, QFuture<T>>;
        using R = typename Result<Next, T, takesFuture>::Type;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> result = promise->future();
        promise->start();
        Watch(receiver, future, [promise, next = Next(std::forward<F>(next))](QFuture<T> finished) mutable {
            if (!takesFuture && finished.isCanceled() && !Failed(finished))
                return Cancel(*promise);
            try {
                if constexpr (takesFuture)
                    Fulfil(*promise, [&] { return next(finished); });
                else if constexpr (std::is_void_v<T>) {
                    finished.waitForFinished(); // rethrows a stored error
                    Fulfil(*promise, [&] { return next(); });
                } else
                    Fulfil(*promise, [&] { return next(finished.result()); });
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return result;
    }

    // Like future.onFailed(receiver, handler) for a task without a result: handler runs with the
    // error current (std::current_exception()); a task that ended otherwise passes on unchanged.
    template <class F>
    static QFuture<void> OnFailed(QObject* receiver, const QFuture<void>& future, F&& handler)
    {
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> result = promise->future();
        promise->start();
        Watch(receiver, future, [promise, handler = std::forward<F>(handler)](QFuture<void> finished) mutable {
            try {
                try {
                    finished.waitForFinished(); // rethrows a stored error
                } catch (...) {
                    handler();
                    promise->finish();
                    return;
                }
            } catch (...) {
                promise->setException(std::current_exception());
                promise->finish();
                return;
            }
            if (finished.isCanceled())
                return Cancel(*promise);
            promise->finish();
        });
        return result;
    }

private:
    template <class Next, class T, bool TakesFuture>
    struct Result;
    template <class Next, class T>
    struct Result<Next, T, true> {
        using Type = std::invoke_result_t<Next&, QFuture<T>>;
    };
    template <class Next, class T>
    struct Result<Next, T, false> {
        using Type = typename std::conditional_t<std::is_void_v<T>, std::invoke_result<Next&>, std::invoke_result<Next&, T>>::type;
    };

    template <class T>
    static bool Failed(QFuture<T> finished)
    {
        try {
            finished.waitForFinished(); // rethrows a stored error
        } catch (...) {
            return true;
        }
        return false;
    }

    template <class R, class F>
    static void Fulfil(QPromise<R>& promise, F&& call)
    {
        if constexpr (std::is_void_v<R>)
            call();
        else
            promise.addResult(call());
    }

    template <class R>
    static void Cancel(QPromise<R>& promise)
    {
        QFuture<R>(promise.future()).cancel();
        promise.finish();
    }
};

} // namespace Launcher::Zelm::Reactive
