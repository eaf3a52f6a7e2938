/*
 * Checks how TaskOutcome::Of reads a QFuture: a value comes back as a copy, a stored exception is
 * rethrown with its own type, and a cancelled task becomes an OperationCanceledException.
 */
#include "Launcher.Zelm/Reactive/TaskOutcome.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QPromise>

#include <gtest/gtest.h>

using Launcher::Zelm::Reactive::TaskOutcome;
using Updater::Core::Common::IOException;
using Updater::Core::Common::OperationCanceledException;
using Updater::Core::Common::Tasks;

TEST(TaskOutcomeTests, GivesACopyOfTheResultAndRethrowsErrorsWithTheirType)
{
    auto done = Tasks::FromResult(42);
    EXPECT_EQ(TaskOutcome::Of(done), 42);
    // Not taken: the finished task keeps its result and its state.
    EXPECT_EQ(done.resultCount(), 1);
    EXPECT_TRUE(done.isFinished());

    EXPECT_THROW(TaskOutcome::Of(Tasks::FromException<int>(std::make_exception_ptr(IOException("gone")))), IOException);
    EXPECT_THROW(TaskOutcome::Of(Tasks::FromException(std::make_exception_ptr(IOException("gone")))), IOException);

    // Declared outside the block because the future has to outlive its promise, whose destruction
    // produces the cancelled state.
    QFuture<int> cancelled;
    {
        QPromise<int> promise;
        cancelled = promise.future();
        promise.start();
    } // a promise dropped unfinished cancels its task
    EXPECT_THROW(TaskOutcome::Of(cancelled), OperationCanceledException);
}
