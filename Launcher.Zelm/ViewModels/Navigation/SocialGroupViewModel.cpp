/*
 * Wires one command to each social link; a handler fetches its address from LinkSettings and hands
 * it to the base class to open.
 */
#include "Launcher.Zelm/ViewModels/Navigation/SocialGroupViewModel.h"

#include "Launcher.Zelm/ViewModels/Navigation/LinkSettings.h"

namespace Launcher::Zelm::ViewModels::Navigation {

using Reactive::ReactiveCommand;

SocialGroupViewModel::SocialGroupViewModel()
{
    openVkCommand_ = ReactiveCommand<>::Create([] { OpenVk(); }, this);
    openTelegramCommand_ = ReactiveCommand<>::Create([] { OpenTelegram(); }, this);
    openDiscordCommand_ = ReactiveCommand<>::Create([] { OpenDiscord(); }, this);
}

SocialGroupViewModel::~SocialGroupViewModel() = default;

void SocialGroupViewModel::OpenVk()
{
    // Unqualified lookup reaches ViewModelBase::OpenWebsite because this class declares no member
    // of that name.
    OpenWebsite(LinkSettings::VkUrl());
}

void SocialGroupViewModel::OpenTelegram()
{
    OpenWebsite(LinkSettings::TelegramUrl());
}

void SocialGroupViewModel::OpenDiscord()
{
    OpenWebsite(LinkSettings::DiscordUrl());
}

} // namespace Launcher::Zelm::ViewModels::Navigation
