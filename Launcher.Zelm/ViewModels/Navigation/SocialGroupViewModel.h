#pragma once

#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

namespace Launcher::Zelm::ViewModels::Navigation {

// The links to the service's VK community, Telegram folder and Discord server (build settings,
// LinkSettings).
class SocialGroupViewModel : public ViewModelBase {
    Q_OBJECT

public:
    SocialGroupViewModel();
    ~SocialGroupViewModel() override;

    Reactive::ReactiveCommand<>* OpenVkCommand() const noexcept { return openVkCommand_; }
    Reactive::ReactiveCommand<>* OpenTelegramCommand() const noexcept { return openTelegramCommand_; }
    Reactive::ReactiveCommand<>* OpenDiscordCommand() const noexcept { return openDiscordCommand_; }

    // Each opens its link in the default browser; a failure does nothing.
    static void OpenVk();
    static void OpenTelegram();
    static void OpenDiscord();

private:
    Reactive::ReactiveCommand<>* openVkCommand_ = nullptr;
    Reactive::ReactiveCommand<>* openTelegramCommand_ = nullptr;
    Reactive::ReactiveCommand<>* openDiscordCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels::Navigation
