#pragma once

#include <cstdint>
#include <functional>

namespace Updater::Core::Dataflow::Internal {

// Runs the stages' work on Common::Tasks::Pool(). Jobs wait in a queue of our own and each pool
// runnable takes the oldest one, so what a job needs is handed over under a plain mutex (which
// ThreadSanitizer sees). A job never waits for another job.
class Scheduler {
public:
    // The job must not throw.
    static void Post(std::function<void()> job);

    // How many jobs have been posted so far, for measurements.
    static std::uint64_t PostedCount();
};

} // namespace Updater::Core::Dataflow::Internal
