#pragma once

#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

namespace Launcher::Zelm::ViewModels::Navigation {

// The links to the service's website, account cabinet, shop and wiki (build settings, LinkSettings).
class LinksGroupViewModel : public ViewModelBase {
    Q_OBJECT

public:
    LinksGroupViewModel();
    ~LinksGroupViewModel() override;

    Reactive::ReactiveCommand<>* OpenWebsiteCommand() const noexcept { return openWebsiteCommand_; }
    Reactive::ReactiveCommand<>* OpenAccountCommand() const noexcept { return openAccountCommand_; }
    Reactive::ReactiveCommand<>* OpenShopCommand() const noexcept { return openShopCommand_; }
    Reactive::ReactiveCommand<>* OpenWikiCommand() const noexcept { return openWikiCommand_; }

    // Each opens its link in the default browser; a failure does nothing.
    static void OpenWebsite();
    static void OpenAccount();
    static void OpenShop();
    static void OpenWiki();

private:
    Reactive::ReactiveCommand<>* openWebsiteCommand_ = nullptr;
    Reactive::ReactiveCommand<>* openAccountCommand_ = nullptr;
    Reactive::ReactiveCommand<>* openShopCommand_ = nullptr;
    Reactive::ReactiveCommand<>* openWikiCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels::Navigation
