#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace TestSupport {

// Runs the UI thread's event loop until the condition holds. A condition may come true on a worker
// thread that posts nothing to this loop (Qt's Windows event dispatcher then sleeps on), so a timer
// keeps the loop looking again.
inline void WaitUntil(const std::function<bool()>& condition)
{
    QTimer tick;
    tick.start(5);
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs every call already posted to the UI thread (and what they post in turn, up to a round).
inline void DrainEvents()
{
    bool done = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&done] { done = true; }, Qt::QueuedConnection);
    WaitUntil([&done] { return done; });
}

} // namespace TestSupport
