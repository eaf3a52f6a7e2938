/*
 * Registers services in a ServiceCollection, builds a provider from it and checks what the
 * provider hands out, when it runs a factory and what it disposes. Factories count their calls in
 * captured variables, and sharing is judged by comparing pointers. Disposal is seen through
 * Tracked, whose instances write to a log that the test owns jointly with them, so it can still be
 * read after the container is gone.
 */
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/DependencyInjection/ServiceCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Updater::Core;
using namespace Updater::Core::DependencyInjection;

namespace {

// The virtual destructor also makes the type polymorphic, which the dynamic_cast to the
// implementation needs.
struct IClock {
    virtual ~IClock() = default;
};
struct Clock : IClock {};

// The constructor's parameter matches the dependency named in the transient registration, and the
// public member lets a test see which instance was injected. A null clock is accepted.
struct Worker {
    explicit Worker(std::shared_ptr<IClock> clock) : Clock(std::move(clock)) {}
    std::shared_ptr<IClock> Clock;
};

// Records its name in a shared log when disposed.
class Tracked : public Common::IDisposable {
public:
    Tracked(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}
    // Appends on each call with no guard of its own, so a second disposal by the container would
    // show as a repeated name.
    void Dispose() override { log_->push_back(name_); }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};
// Separate types, because services are registered and resolved by type; the inherited constructors
// spare each one its own.
struct IFirst : Tracked { using Tracked::Tracked; };
struct ISecond : Tracked { using Tracked::Tracked; };
struct IThird : Tracked { using Tracked::Tracked; };
struct ITransient : Tracked { using Tracked::Tracked; };

} // namespace

TEST(ServiceProvider, SingletonsAreSharedAndTransientsAreNewWithInjectedDependencies)
{
    ServiceCollection services;
    services.AddSingleton<IClock, Clock>();
    // The arguments are the service, its implementation and then the dependencies that are
    // resolved and passed to the constructor.
    services.AddTransient<Worker, Worker, IClock>();
    auto provider = services.BuildServiceProvider();

    const auto clock = provider->GetRequiredService<IClock>();
    ASSERT_NE(clock, nullptr);
    EXPECT_NE(dynamic_cast<Clock*>(clock.get()), nullptr);
    EXPECT_EQ(provider->GetRequiredService<IClock>(), clock);

    const auto first = provider->GetRequiredService<Worker>();
    const auto second = provider->GetRequiredService<Worker>();
    // Two requests give two workers, yet both must hold the one clock resolved above.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Clock, clock);
    EXPECT_EQ(second->Clock, clock);
}

TEST(ServiceProvider, FactoryRunsOnFirstResolutionOnlyAndLaterRegistrationWins)
{
    int calls = 0;
    ServiceCollection services;
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // to return void.
    services.AddSingleton<IClock>([](ServiceProvider&) -> std::shared_ptr<IClock> {
        throw std::logic_error("replaced registration must not run");
    });
    services.AddSingleton<IClock>([&calls](ServiceProvider&) {
        ++calls;
        return std::make_shared<Clock>();
    });
    auto provider = services.BuildServiceProvider();
    // Building the provider must not create anything; the factory waits for the first request.
    EXPECT_EQ(calls, 0);
    provider->GetRequiredService<IClock>();
    provider->GetRequiredService<IClock>();
    EXPECT_EQ(calls, 1);
}

TEST(ServiceProvider, SingletonIsCreatedOnceWhenThreadsResolveTogether)
{
    constexpr int threadCount = 8;
    // A race may not show in a single try, so it is repeated, each time with a new provider whose
    // singleton has not been created yet.
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> calls = 0;
        ServiceCollection services;
        services.AddSingleton<IClock>([&calls](ServiceProvider&) {
            calls.fetch_add(1);
            return std::make_shared<Clock>();
        });
        auto provider = services.BuildServiceProvider();

        // Holds the threads until all eight have arrived, so that their first requests fall as
        // close together as possible.
        std::barrier start(threadCount);
        // Each thread writes only its own element, and the elements are read after the joins, so
        // no lock is needed.
        std::vector<std::shared_ptr<IClock>> seen(threadCount);
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                seen[i] = provider->GetRequiredService<IClock>();
            });
        for (auto& t : threads)
            t.join();

        ASSERT_EQ(calls.load(), 1) << "round " << round;
        for (const auto& s : seen)
            ASSERT_EQ(s, seen.front());
    }
}

TEST(ServiceProvider, OptionalResolutionGivesNoneAndRequiredResolutionThrows)
{
    ServiceCollection services;
    auto provider = services.BuildServiceProvider();
    // An unregistered service is an ordinary answer here, a null pointer, while the required form
    // turns the same case into an exception.
    EXPECT_EQ(provider->GetService<IClock>(), nullptr);
    EXPECT_THROW(provider->GetRequiredService<IClock>(), Common::InvalidOperationException);
}

TEST(ServiceProvider, DisposalDisposesCreatedSingletonsInReverseOrderExactlyOnce)
{
    auto log = std::make_shared<std::vector<std::string>>();
    // A weak pointer, so that the test does not itself keep the singleton alive when it checks
    // that the container has let go of it.
    std::weak_ptr<IFirst> firstAlive;
    {
        ServiceCollection services;
        services.AddSingleton<IFirst>([log](ServiceProvider&) { return std::make_shared<IFirst>("first", log); });
        // The second singleton's factory creates the first one before itself.
        services.AddSingleton<ISecond>([log](ServiceProvider& sp) {
            // The first singleton is finished before the second, although the second was asked for
            // first. Reverse order of creation therefore disposes the dependent one before what it
            // depends on.
            sp.GetRequiredService<IFirst>();
            return std::make_shared<ISecond>("second", log);
        });
        services.AddSingleton<IThird>([log](ServiceProvider&) { return std::make_shared<IThird>("third", log); });
        services.AddTransient<ITransient>(
            [log](ServiceProvider&) { return std::make_shared<ITransient>("transient", log); });
        auto provider = services.BuildServiceProvider();

        provider->GetRequiredService<ISecond>();
        // Its name must be missing from the log: the container does not dispose transients.
        provider->GetRequiredService<ITransient>();
        firstAlive = provider->GetRequiredService<IFirst>();
        // IThird is never resolved, so never created nor disposed.

        provider->Dispose();
        EXPECT_EQ(*log, (std::vector<std::string>{"second", "first"}));
        EXPECT_TRUE(firstAlive.expired()) << "the container lets go of its singletons";

        // Calling Dispose again must add nothing to the log. Resolving afterwards throws even
        // through GetService, which otherwise answers with null.
        provider->Dispose();
        EXPECT_THROW(provider->GetService<IFirst>(), Common::InvalidOperationException);
    }
    EXPECT_EQ(*log, (std::vector<std::string>{"second", "first"})) << "destruction disposes nothing again";
}

TEST(ServiceProvider, DestroyingTheContainerDisposesItsSingletons)
{
    auto log = std::make_shared<std::vector<std::string>>();
    {
        ServiceCollection services;
        services.AddSingleton<IFirst>([log](ServiceProvider&) { return std::make_shared<IFirst>("first", log); });
        // Nothing keeps the provider beyond this statement, so its destruction alone, without a
        // call to Dispose, has to dispose the singleton.
        services.BuildServiceProvider()->GetRequiredService<IFirst>();
    }
    EXPECT_EQ(*log, std::vector<std::string>{"first"});
}

TEST(ServiceProvider, FailedFactoryIsRetriedAndCyclesAreReported)
{
    int calls = 0;
    ServiceCollection services;
    services.AddSingleton<IClock>([&calls](ServiceProvider&) -> std::shared_ptr<IClock> {
        // Fails on the first call only. The failure must not be remembered as the singleton's
        // result, so the second request runs the factory again and the count ends at 2.
        if (++calls == 1)
            throw Common::PlatformNotSupportedException("first attempt fails");
        return std::make_shared<Clock>();
    });
    services.AddSingleton<Worker>([](ServiceProvider& sp) {
        // Asks for the service that is just being created. The provider must notice this and throw
        // instead of recursing or waiting on itself, so the line below is not reached.
        sp.GetRequiredService<Worker>();
        return std::make_shared<Worker>(nullptr);
    });
    auto provider = services.BuildServiceProvider();

    // The factory's own exception type reaches the caller, not a wrapper.
    EXPECT_THROW(provider->GetRequiredService<IClock>(), Common::PlatformNotSupportedException);
    EXPECT_NE(provider->GetRequiredService<IClock>(), nullptr);
    EXPECT_EQ(calls, 2);

    EXPECT_THROW(provider->GetRequiredService<Worker>(), Common::InvalidOperationException);
}
