#include "Launcher.Zelm/Reactive/DefaultExceptionHandler.h"
#include "Launcher.Zelm/Reactive/Disposables.h"
#include "Launcher.Zelm/Reactive/ReactiveCommand.h"

#include "Support/Deadline.h"
#include "Support/EventLoop.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QPromise>
#include <QProperty>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Launcher::Zelm::Reactive;
using TestSupport::WaitUntil;
using Updater::Core::Common::Subscription;

// A stand-in view model: two bindable conditions, as a command's condition reads them.
struct Conditions {
    // Assigning to a QProperty notifies the bindings that read it, which is how a command learns
    // of a change; a plain bool would leave it unaware.
    QProperty<bool> first{false};
    QProperty<bool> second{true};
};

// Replaces the default handler for one test and records what reaches it.
class HandlerScope {
public:
    // Set returns the handler it replaces, and that is kept for the destructor. The installed
    // lambda captures this object, so it must not remain installed after the scope ends.
    HandlerScope()
    {
        previous_ = DefaultExceptionHandler::Set([this](std::exception_ptr error) {
            // An exception_ptr gives no access to its content, so the error is thrown again here
            // to read its message.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                messages.emplace_back(e.what());
            }
        });
    }
    // Restoring matters beyond tidiness: the test without an installed handler expects to find
    // none.
    ~HandlerScope() { DefaultExceptionHandler::Set(std::move(previous_)); }

    std::vector<std::string> messages;

private:
    DefaultExceptionHandler::Handler previous_;
};

TEST(ReactiveCommandTests, CanExecuteFollowsItsConditionsFromTheirValuesAtConstruction)
{
    Conditions vm;
    QObject owner;
    // The condition holds a reference to vm, which is declared before the owner and therefore
    // destroyed after it.
    auto* command = ReactiveCommand<>::Create([] {}, [&vm] { return vm.first.value() && vm.second.value(); }, &owner);
    int changes = 0;
    QObject::connect(command, &ReactiveCommandBase::CanExecuteChanged, [&changes] { ++changes; });

    EXPECT_FALSE(command->CanExecute());
    vm.first = true;
    EXPECT_TRUE(command->CanExecute());
    vm.second = false;
    EXPECT_FALSE(command->CanExecute());
    vm.second = false; // no change, no notification
    vm.second = true;
    EXPECT_TRUE(command->CanExecute());
    // Setting first gives true (1), clearing second gives false (2), the repeated false counts
    // nothing, and setting second gives true again (3).
    EXPECT_EQ(changes, 3);
}

TEST(ReactiveCommandTests, AnAsynchronousCommandCannotExecuteWhileItRunsAndASecondTryStartsNothing)
{
    QObject owner;
    auto promise = std::make_shared<QPromise<void>>();
    int runs = 0;
    auto* command = ReactiveCommand<>::CreateFromTask([&] {
        ++runs;
        promise->start();
        return promise->future();
    }, &owner);
    ASSERT_TRUE(command->CanExecute());

    EXPECT_TRUE(command->TryExecute());
    EXPECT_TRUE(command->IsExecuting());
    EXPECT_FALSE(command->CanExecute());
    EXPECT_FALSE(command->TryExecute());
    EXPECT_FALSE(command->ExecuteFromView());
    EXPECT_EQ(runs, 1);

    // The task finishes on another thread; the command ends its execution on the UI thread.
    TestSupport::Await(Updater::Core::Common::Tasks::Run([promise] { promise->finish(); }));
    WaitUntil([&] { return command->CanExecute(); });
    EXPECT_FALSE(command->IsExecuting());
}

TEST(ReactiveCommandTests, ExecuteRunsWithoutAskingAndParametersReachTheBody)
{
    QObject owner;
    std::vector<int> seen;
    // The condition is constantly false: TryExecute respects it and drops the 1, whereas Execute
    // leaves the check to its caller and passes the 2 on.
    auto* command = ReactiveCommand<int>::Create([&](const int& value) { seen.push_back(value); }, [] { return false; }, &owner);

    EXPECT_FALSE(command->TryExecute(1));
    command->Execute(2);
    EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(ReactiveCommandTests, ErrorsThatEscapeABodyReachTheDefaultHandlerAndTheCommandRecovers)
{
    HandlerScope handler;
    QObject owner;
    auto* throwsAtOnce = ReactiveCommand<>::Create([] { throw std::runtime_error("at once"); }, &owner);
    auto* failsLater = ReactiveCommand<>::CreateFromTask([] {
        // This error arises inside a task and reaches the command through the future, not as an
        // exception from the body's call.
        return Updater::Core::Common::Tasks::Run([] { throw Updater::Core::Common::InvalidOperationException("later"); });
    }, &owner);

    throwsAtOnce->Execute();
    auto done = failsLater->Execute();
    WaitUntil([&] { return done.isFinished(); });

    EXPECT_EQ(handler.messages, (std::vector<std::string>{"at once", "later"}));
    // A failed run must also end the executing state, or the command would stay disabled for good.
    EXPECT_TRUE(throwsAtOnce->CanExecute());
    EXPECT_TRUE(failsLater->CanExecute());
}

TEST(ReactiveCommandTests, WithoutAnInstalledHandlerAnEscapedErrorIsRethrownOnTheUiThread)
{
    QObject owner;
    // No HandlerScope here on purpose: an installed handler would receive the error and leave
    // nothing pending.
    auto* command = ReactiveCommand<>::Create([] { throw std::runtime_error("escaped"); }, &owner);
    command->Execute();
    EXPECT_NO_THROW(DefaultExceptionHandler::ThrowPending()); // not before the UI thread has run
    TestSupport::DrainEvents();
    EXPECT_THROW(DefaultExceptionHandler::ThrowPending(), std::runtime_error);
    // The first throw used up the stored error, so a second call finds nothing.
    EXPECT_NO_THROW(DefaultExceptionHandler::ThrowPending());
}

TEST(DisposablesTests, DisposesInReverseOrderAndLaterAdditionsAtOnce)
{
    std::vector<int> order;
    Disposables disposables;
    disposables.Add([&] { order.push_back(1); });
    // A plain callable and a Subscription are both accepted and share one order, last added first.
    disposables.Add(Subscription([&] { order.push_back(2); }));
    disposables.Dispose();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));

    disposables.Add([&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
    // An addition after disposal runs at once and is not stored, so the second Dispose has nothing
    // to repeat and the order stays at three entries.
    EXPECT_EQ(disposables.Count(), 0u);
    disposables.Dispose();
    EXPECT_EQ(order.size(), 3u);
}

} // namespace
