/*
 * Checks, inside the test process, what happens to errors that nobody caught: those of forgotten
 * tasks and those out of reactive code. Forgotten failures travel through TaskScheduler to
 * Program's handler, and the captured log shows the result. A reactive error is reported on a pool
 * thread, logged there, and then handed to the application's loop, which ends so that ThrowPending
 * can throw it on the test thread. The reactive handler is shared state, so the second test puts
 * the previous one back at its end.
 */
#include "Launcher.Zelm/ObservableExceptionHandler.h"
#include "Launcher.Zelm/Program.h"
#include "Launcher.Zelm/Reactive/DefaultExceptionHandler.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/TaskScheduler.h"
#include "Updater.Core/Common/Tasks.h"

#include "Support/Deadline.h"
#include "Support/EventLoop.h"
#include "Support/LogCapture.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <source_location>
#include <stdexcept>

using namespace Launcher::Zelm;
using Updater::Core::Common::TaskScheduler;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::LogLevel;

TEST(UnobservedTaskHandler, LogsEachForgottenFailureOnceAndTheProcessGoesOn)
{
    TestSupport::LogCapture log;
    auto subscription = TaskScheduler::UnobservedTaskException().Subscribe(&Program::OnUnobservedTaskException);

    Tasks::Forget(Tasks::FromException(std::make_exception_ptr(Updater::Core::Common::IOException("disk full"))));
    Tasks::Forget(Tasks::Run([] { throw std::runtime_error("late"); }));
    // A cancelled task is forgotten too, but only two log lines are expected: a cancellation is no
    // failure.
    Tasks::Forget(Tasks::FromException(std::make_exception_ptr(Updater::Core::Common::OperationCanceledException())));

    const auto deadline = TestSupport::WaitDeadline();
    // The task given to Run fails in its own time, so the log is polled until both lines are
    // there.
    while (log.Events().size() < 2) {
        if (std::chrono::steady_clock::now() >= deadline)
            TestSupport::TimedOut("two log lines of unobserved failures", std::source_location::current());
        QThread::yieldCurrentThread();
    }
    const auto events = log.Events();
    ASSERT_EQ(events.size(), 2u);
    for (const auto& event : events) {
        EXPECT_EQ(event.Level, LogLevel::Error);
        EXPECT_EQ(event.RenderedMessage, "Unobserved task exception");
    }
    // The "disk full" task had already failed when it was forgotten, so its line is expected ahead
    // of the one that first has to run.
    EXPECT_NE(events[0].ExceptionText.find("disk full"), std::string::npos);
    EXPECT_NE(events[1].ExceptionText.find("late"), std::string::npos);
    EXPECT_TRUE(TaskScheduler::ReportUnobserved(std::make_exception_ptr(std::runtime_error("x"))));
}

TEST(ObservableExceptionHandler, LogsOnTheReportingThreadThenEndsTheUiLoopWithTheSameError)
{
    TestSupport::LogCapture log;
    // Clears the handler and keeps the old one for the last line of the test.
    auto previous = Reactive::DefaultExceptionHandler::Set({});
    ObservableExceptionHandler::Install();

    const auto error = std::make_exception_ptr(std::logic_error("command failed"));
    std::atomic<bool> loggedBeforeReturn = false;
    TestSupport::Await(Tasks::Run([&] {
        Reactive::DefaultExceptionHandler::Report(error);
        // Counted on the pool thread right after Report returns, so a line logged later, for
        // instance by the loop, would leave the flag false.
        loggedBeforeReturn = log.Count(LogLevel::Error, "Unhandled exception in Reactive Extensions") == 1;
    }), "the report on a pool thread");
    EXPECT_TRUE(loggedBeforeReturn);

    // The application's loop: the handed-over error ends it with 1.
    EXPECT_EQ(TestSupport::ExecWithin("the handed-over error to end the loop"), 1);
    try {
        Reactive::DefaultExceptionHandler::ThrowPending();
        ADD_FAILURE() << "nothing pending";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "command failed");
        EXPECT_EQ(std::current_exception(), error); // the same object
    }
    // The first ThrowPending used up the error; a second call finds nothing to throw.
    EXPECT_NO_THROW(Reactive::DefaultExceptionHandler::ThrowPending());
    const auto events = log.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].ExceptionText.find("command failed"), std::string::npos);

    // Called on the test thread before the loop runs, so the request to end it must last until
    // ExecWithin starts the loop.
    ObservableExceptionHandler().OnError(error); // same as OnNext
    EXPECT_EQ(TestSupport::ExecWithin("the error to end the loop"), 1);
    EXPECT_THROW(Reactive::DefaultExceptionHandler::ThrowPending(), std::logic_error);
    Reactive::DefaultExceptionHandler::Set(previous);
}
