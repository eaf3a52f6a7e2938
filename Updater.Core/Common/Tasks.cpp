#include "Updater.Core/Common/Tasks.h"

#include "Updater.Core/Common/HeapAllocator.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace Updater::Core::Common {

QThreadPool& Tasks::Pool()
{
    static QThreadPool* pool = [] {
        HeapAllocator::Configure();  // before the pool's threads take arenas
        auto* p = new QThreadPool();
        // Generous ceiling: tasks here mostly wait on the network or the disk.
        p->setMaxThreadCount(std::max(64, QThread::idealThreadCount() * 4));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

QFuture<void> Tasks::CompletedTask()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    // The promise is finished before it goes out of scope, since destroying an unfinished QPromise
    // cancels its future.
    promise.start();
    promise.finish();
    return future;
}

namespace {

// Completes the delay tasks of the process in deadline order on one thread of its own.
class DelayTimer {
public:
    static DelayTimer& Instance()
    {
        static auto* timer = new DelayTimer(); // never destroyed: delays may be pending at exit
        return *timer;
    }

    void Schedule(std::chrono::steady_clock::time_point due, std::shared_ptr<QPromise<void>> promise)
    {
        {
            std::lock_guard lock(mutex_);
            pending_.emplace(due, std::move(promise));
            // Started under the lock, so only one thread is ever created; it waits in Run until
            // this block releases the mutex.
            if (!thread_.joinable())
                thread_ = std::thread([this] { Run(); });
        }
        // The new deadline may be earlier than the one being waited for, so the thread has to look
        // again.
        wake_.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (pending_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto first = pending_.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                // The key stays valid during the wait because only this thread erases entries. Any
                // wake-up, spurious ones included, goes back to the top and checks the earliest
                // deadline afresh.
                wake_.wait_until(lock, first->first);
                continue;
            }
            auto promise = std::move(first->second);
            pending_.erase(first);
            // Finishing can run continuations on this thread, and one that calls Delay would
            // deadlock on a held mutex. A slow continuation holds up the delays behind it.
            lock.unlock();
            Tasks::MarkOutcome();
            promise->finish();
            promise.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<QPromise<void>>> pending_;
    std::thread thread_;
};

} // namespace

QFuture<void> Tasks::Delay(std::chrono::milliseconds delay)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // A negative delay counts as zero; even then the timer thread finishes the promise, not the
    // caller.
    DelayTimer::Instance().Schedule(std::chrono::steady_clock::now() + std::max(delay, std::chrono::milliseconds(0)),
                                    std::move(promise));
    return future;
}

} // namespace Updater::Core::Common
