// Continuations bound to a receiver: they run on its thread while it lives, are dropped with it,
// and pass failures and cancellations on as Qt's context continuations do.

#include "Launcher.Zelm/Reactive/Continuation.h"

#include "Support/Deadline.h"
#include "Support/EventLoop.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using Launcher::Zelm::Reactive::Continuation;
using Updater::Core::Common::IOException;
using Updater::Core::Common::Tasks;

namespace {

struct Open {
    Open() { promise.start(); }
    QPromise<int> promise;
    QFuture<int> future = promise.future();
};

TEST(ContinuationTests, RunsOnTheReceiversThreadOnlyWhileTheReceiverLives)
{
    auto receiver = std::make_unique<QObject>();
    int calls = 0;
    QThread* thread = nullptr;
    Open live;
    auto result = Continuation::Then(receiver.get(), live.future, [&](int value) {
        ++calls;
        thread = QThread::currentThread();
        return value * 2;
    });
    TestSupport::Await(Tasks::Run([&] {
        live.promise.addResult(21);
        live.promise.finish();
    }), "the promise's finish on a pool thread");
    TestSupport::WaitUntil([&] { return result.isFinished(); }, "the continuation's result");
    EXPECT_EQ(result.result(), 42);
    EXPECT_EQ(thread, receiver->thread());

    Open orphan;
    auto dropped = Continuation::Then(receiver.get(), orphan.future, [&](int) { ++calls; });
    auto droppedFailure = Continuation::OnFailed(receiver.get(), QFuture<void>(orphan.future), [&] { ++calls; });
    receiver.reset();
    orphan.promise.setException(std::make_exception_ptr(IOException("late")));
    orphan.promise.finish();
    TestSupport::DrainEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dropped.isFinished() && dropped.isCanceled());
    EXPECT_TRUE(droppedFailure.isFinished() && droppedFailure.isCanceled());
}

TEST(ContinuationTests, PassesFailuresAndCancellationsOnAsContextContinuationsDo)
{
    QObject receiver;
    const auto failed = Tasks::FromException<int>(std::make_exception_ptr(IOException("gone")));
    QFuture<int> cancelled = Open().future; // its promise went unfinished: cancelled

    // Taking the result: not called; the error or the cancellation passes on.
    bool called = false;
    auto afterFailure = Continuation::Then(&receiver, failed, [&](int) { called = true; });
    auto afterCancel = Continuation::Then(&receiver, cancelled, [&](int) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_THROW(afterFailure.waitForFinished(), IOException);
    EXPECT_TRUE(afterCancel.isFinished() && afterCancel.isCanceled());

    // Taking the future: called for both, at once since both have already finished.
    int seen = 0;
    Continuation::Then(&receiver, failed, [&](QFuture<int>) { ++seen; });
    Continuation::Then(&receiver, cancelled, [&](QFuture<int> f) { seen += f.isCanceled() ? 10 : 0; });
    EXPECT_EQ(seen, 11);

    // A failure handler sees the error; a success or a cancellation passes unchanged.
    std::string handled;
    auto recovered = Continuation::OnFailed(&receiver, QFuture<void>(failed), [&] {
        try {
            throw;
        } catch (const IOException& e) {
            handled = e.Message();
        }
    });
    EXPECT_EQ(handled, "gone");
    EXPECT_TRUE(recovered.isFinished() && !recovered.isCanceled());
    auto stillCancelled = Continuation::OnFailed(&receiver, QFuture<void>(cancelled), [&] { handled = "called"; });
    EXPECT_TRUE(stillCancelled.isCanceled());
    EXPECT_EQ(handled, "gone");
}

} // namespace
