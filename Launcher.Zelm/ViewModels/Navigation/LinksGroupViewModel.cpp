/*
 * Gives each link a parameterless command whose handler reads the address from LinkSettings and
 * passes it to ViewModelBase::OpenWebsite. The handlers are static and use no instance state, so
 * they also work without a view model.
 */
#include "Launcher.Zelm/ViewModels/Navigation/LinksGroupViewModel.h"

#include "Launcher.Zelm/ViewModels/Navigation/LinkSettings.h"

namespace Launcher::Zelm::ViewModels::Navigation {

using Reactive::ReactiveCommand;

LinksGroupViewModel::LinksGroupViewModel()
{
    openWebsiteCommand_ = ReactiveCommand<>::Create([] { OpenWebsite(); }, this);
    openAccountCommand_ = ReactiveCommand<>::Create([] { OpenAccount(); }, this);
    openShopCommand_ = ReactiveCommand<>::Create([] { OpenShop(); }, this);
    openWikiCommand_ = ReactiveCommand<>::Create([] { OpenWiki(); }, this);
}

LinksGroupViewModel::~LinksGroupViewModel() = default;

void LinksGroupViewModel::OpenWebsite()
{
    // The qualification is required: this class's own parameterless OpenWebsite hides the base
    // overload that takes a URL.
    ViewModelBase::OpenWebsite(LinkSettings::WebsiteUrl());
}

void LinksGroupViewModel::OpenAccount()
{
    ViewModelBase::OpenWebsite(LinkSettings::AccountUrl());
}

void LinksGroupViewModel::OpenShop()
{
    ViewModelBase::OpenWebsite(LinkSettings::ShopUrl());
}

void LinksGroupViewModel::OpenWiki()
{
    ViewModelBase::OpenWebsite(LinkSettings::WikiUrl());
}

} // namespace Launcher::Zelm::ViewModels::Navigation
