#pragma once

#include "Support/Deadline.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>
#include <source_location>
#include <string>

namespace TestSupport {

// Runs the UI thread's event loop until the condition holds. A condition may come true on a worker
// thread that posts nothing to this loop (Qt's Windows event dispatcher then sleeps on), so a timer
// keeps the loop looking again. After WaitLimit the test fails naming what: the body ends with
// WaitTimedOut.
inline void WaitUntil(const std::function<bool()>& condition, const std::string& what = "a condition",
                      const std::source_location& where = std::source_location::current())
{
    const auto deadline = WaitDeadline();
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            TimedOut(what, where);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Runs every call already posted to the UI thread (and what they post in turn, up to a round).
inline void DrainEvents(const std::source_location& where = std::source_location::current())
{
    auto done = std::make_shared<bool>(false); // outlives a wait that timed out
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { *done = true; }, Qt::QueuedConnection);
    WaitUntil([done] { return *done; }, "the calls posted to the UI thread", where);
}

// The application's loop (QCoreApplication::exec) with the deadline: a loop still running after
// WaitLimit ends with -1 and the test fails naming what it waited for.
inline int ExecWithin(const std::string& what, const std::source_location& where = std::source_location::current())
{
    bool late = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&late] {
        late = true;
        QCoreApplication::exit(-1);
    });
    limit.start(std::chrono::duration_cast<std::chrono::milliseconds>(WaitLimit));
    const int code = QCoreApplication::exec();
    if (late)
        ReportTimeout(what, where);
    return code;
}

} // namespace TestSupport
