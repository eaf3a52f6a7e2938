#pragma once

#include "Launcher.Zelm/Reactive/Disposables.h"
#include "Launcher.Zelm/Reactive/ViewModelActivator.h"

#include <QObject>
#include <QString>

namespace Launcher::Zelm::ViewModels {

// Base of the launcher's view models. Every long-lived subscription goes into Disposables, which
// the first deactivation of the view disposes for good.
class ViewModelBase : public QObject {
    Q_OBJECT

public:
    ViewModelBase();

    Reactive::ViewModelActivator& Activator() noexcept { return activator_; }
    Reactive::Disposables& Disposables() noexcept { return disposables_; }

    // Opens the link in the default browser; a failure does nothing and logs nothing.
    static void OpenWebsite(const QString& url);

protected:
    virtual void OnActivated() {}

private:
    Reactive::Disposables disposables_;
    Reactive::ViewModelActivator activator_;
};

} // namespace Launcher::Zelm::ViewModels
