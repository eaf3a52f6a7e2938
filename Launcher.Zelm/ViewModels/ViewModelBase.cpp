/*
 * Ties subscriptions to the view's activation and opens web links for derived view models.
 */
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include <QDesktopServices>
#include <QUrl>

namespace Launcher::Zelm::ViewModels {

ViewModelBase::ViewModelBase()
{
    activator_.WhenActivated([this](Reactive::Disposables& activation) {
        activation.Add([this] { disposables_.Dispose(); });
        OnActivated();
    });
}

void ViewModelBase::OpenWebsite(const QString& url)
{
    try {
        const QUrl link(url, QUrl::StrictMode);
        // An address without a scheme, such as "example.com/shop", counts as relative and is
        // dropped here.
        if (url.isEmpty() || !link.isValid() || link.isRelative())
            return;
        QDesktopServices::openUrl(link);
    } catch (...) {
    }
}

} // namespace Launcher::Zelm::ViewModels
