#include "Launcher.Zelm/Reactive/UiScheduler.h"

#include "Updater.Core/Common/Exceptions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace Launcher::Zelm::Reactive {

void UiScheduler::Post(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (app == nullptr)
        throw Updater::Core::Common::InvalidOperationException("The UI thread has no application object.");
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool UiScheduler::IsUiThread()
{
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace Launcher::Zelm::Reactive
