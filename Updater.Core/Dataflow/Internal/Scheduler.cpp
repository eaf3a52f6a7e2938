/*
 * Post queues a job and then starts one pool run of RunOne, which removes and executes a single
 * job from the shared queue.
 */
#include "Updater.Core/Dataflow/Internal/Scheduler.h"

#include "Updater.Core/Common/Tasks.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace Updater::Core::Dataflow::Internal {

namespace {

struct JobQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    std::atomic<std::uint64_t> posted{0};
};

// Never destroyed: pool threads may still run jobs while the process exits.
JobQueue& Queue()
{
    static auto* queue = new JobQueue();
    return *queue;
}

void RunOne()
{
    std::function<void()> job;
    {
        auto& queue = Queue();
        std::lock_guard lock(queue.mutex);
        // Never empty here: each run is started only after its own push.
        job = std::move(queue.jobs.front());
        queue.jobs.pop_front();
    }
    // Called with the mutex released, so a job can itself call Post without deadlocking.
    job();
}

} // namespace

void Scheduler::Post(std::function<void()> job)
{
    auto& queue = Queue();
    {
        std::lock_guard lock(queue.mutex);
        queue.jobs.push_back(std::move(job));
    }
    // Relaxed is enough: the count orders no other data.
    queue.posted.fetch_add(1, std::memory_order_relaxed);
    Common::Tasks::Pool().start(&RunOne);
}

std::uint64_t Scheduler::PostedCount()
{
    return Queue().posted.load(std::memory_order_relaxed);
}

} // namespace Updater::Core::Dataflow::Internal
