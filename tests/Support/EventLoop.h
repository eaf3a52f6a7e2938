#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>

namespace TestSupport {

// Runs the UI thread's event loop until the condition holds.
inline void WaitUntil(const std::function<bool()>& condition)
{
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
