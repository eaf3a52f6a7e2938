#include "Launcher.Zelm/Reactive/UiScheduler.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/TsanAnnotations.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace Launcher::Zelm::Reactive {

namespace {
[[maybe_unused]] char postSync = 0;
}

void UiScheduler::Post(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (app == nullptr)
        throw Updater::Core::Common::InvalidOperationException("The UI thread has no application object.");
    // Qt's event queue hands the call over under a mutex ThreadSanitizer does not see: everything
    // written before the post happens before the call.
    UPDATER_TSAN_RELEASE(&postSync);
    QMetaObject::invokeMethod(app, [work = std::move(work)] {
        UPDATER_TSAN_ACQUIRE(&postSync);
        work();
    }, Qt::QueuedConnection);
}

bool UiScheduler::IsUiThread()
{
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace Launcher::Zelm::Reactive
