#include "Updater.Core/Common/Tasks.h"

#include <algorithm>

namespace Updater::Core::Common {

QThreadPool& Tasks::Pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        // Generous ceiling: tasks here mostly wait on the network or the disk.
        p->setMaxThreadCount(std::max(64, QThread::idealThreadCount() * 4));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

QFuture<void> Tasks::CompletedTask()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.finish();
    return future;
}

} // namespace Updater::Core::Common
