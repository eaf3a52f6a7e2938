/*
 * Turns bus messages into the visibility of the two side panels. Both constructors subscribe
 * through the same path, and each handler runs on the UI thread and changes only the two flags.
 */
#include "Launcher.Zelm/ViewModels/ContentViewModel.h"

#include "Launcher.Zelm/Messages/AuthStateChangedMessage.h"
#include "Launcher.Zelm/Messages/CloseAuthFormMessage.h"
#include "Launcher.Zelm/Messages/CloseSettingsFormMessage.h"
#include "Launcher.Zelm/Messages/OpenAuthFormMessage.h"
#include "Launcher.Zelm/Messages/OpenSettingsFormMessage.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"

#include "Updater.Core/Common/Exceptions.h"

namespace Launcher::Zelm::ViewModels {

using namespace Messages;
using Reactive::MessageBus;

ContentViewModel::ContentViewModel()
{
    Subscribe();
}

// The subscriptions already exist when the argument is checked; on a throw the destructor runs, as
// the delegated constructor has completed.
ContentViewModel::ContentViewModel(std::shared_ptr<Services::IAuthService> authService) : ContentViewModel()
{
    if (!authService)
        throw Updater::Core::Common::ArgumentNullException("authService");
    authService_ = std::move(authService);
}

ContentViewModel::~ContentViewModel() = default;

void ContentViewModel::Subscribe()
{
    auto& bus = MessageBus::Current();
    Disposables().Add(bus.ListenOnUiThread<CloseAuthFormMessage>([this](const auto&) { SetIsAuthFormVisible(false); }));
    Disposables().Add(bus.ListenOnUiThread<OpenAuthFormMessage>([this](const auto&) {
        // The other panel is hidden first, so bound views never see both flags true in between.
        SetIsSettingsFormVisible(false);
        SetIsAuthFormVisible(true);
    }));
    Disposables().Add(
        bus.ListenOnUiThread<CloseSettingsFormMessage>([this](const auto&) { SetIsSettingsFormVisible(false); }));
    Disposables().Add(bus.ListenOnUiThread<OpenSettingsFormMessage>([this](const auto&) {
        SetIsAuthFormVisible(false);
        SetIsSettingsFormVisible(true);
    }));
    Disposables().Add(bus.ListenOnUiThread<AuthStateChangedMessage>([this](const auto&) {
        // A state change that leaves no current user, such as a sign-out, does not touch the
        // panel.
        if (authService_ && authService_->CurrentUser())
            SetIsAuthFormVisible(false);
    }));
}

} // namespace Launcher::Zelm::ViewModels
