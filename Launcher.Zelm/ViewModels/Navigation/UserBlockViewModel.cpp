#include "Launcher.Zelm/ViewModels/Navigation/UserBlockViewModel.h"

#include "Launcher.Zelm/Messages/AuthStateChangedMessage.h"
#include "Launcher.Zelm/Messages/OpenAuthFormMessage.h"
#include "Launcher.Zelm/Reactive/Continuation.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"

#include "Updater.Core/Common/Exceptions.h"

namespace Launcher::Zelm::ViewModels::Navigation {

using Reactive::MessageBus;
using Reactive::ReactiveCommand;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::InvalidOperationException;

namespace {

QString TextOr(const std::optional<std::string>& value, const char* placeholder)
{
    // An empty string that is present is kept; the placeholder replaces only a missing value.
    return value ? QString::fromStdString(*value) : QString::fromUtf8(placeholder);
}

} // namespace

UserBlockViewModel::UserBlockViewModel()
{
    // The two conditions are opposites of one flag, so sign-in and sign-out are never both
    // allowed.
    logoutCommand_ = ReactiveCommand<>::CreateFromTask([this] { return Logout(); }, [this] { return !IsLoginVisible(); }, this);
    loginCommand_ = ReactiveCommand<>::Create([] { Login(); }, [this] { return IsLoginVisible(); }, this);
}

UserBlockViewModel::UserBlockViewModel(std::shared_ptr<Services::IAuthService> authService) : UserBlockViewModel()
{
    if (!authService)
        throw ArgumentNullException("authService");
    // Must be stored before the subscription below, whose handler dereferences it.
    authService_ = std::move(authService);

    Disposables().Add(MessageBus::Current().ListenOnUiThread<Messages::AuthStateChangedMessage>(
        [this](const auto&) { OnAuthStateChanged(); }));

    // With no current user the property defaults stay as they are: the signed-out texts and a
    // visible sign-in button.
    if (const auto user = authService_->CurrentUser()) {
        SetUserName(user->Name ? QString::fromStdString(*user->Name) : QString());
        SetUserEmail(user->Email ? QString::fromStdString(*user->Email) : QString());
        SetIsLoginVisible(false);
    }
}

UserBlockViewModel::~UserBlockViewModel() = default;

void UserBlockViewModel::OnAuthStateChanged()
{
    const auto user = authService_->CurrentUser();
    SetUserName(TextOr(user ? user->Name : std::nullopt, SignedOutName));
    SetUserEmail(TextOr(user ? user->Email : std::nullopt, SignedOutEmail));
    SetIsLoginVisible(user == nullptr);
}

void UserBlockViewModel::Login()
{
    MessageBus::Current().SendMessage(Messages::OpenAuthFormMessage{});
}

QFuture<void> UserBlockViewModel::Logout()
{
    ThrowIfNotInitialized();
    return Reactive::Continuation::Then(this, authService_->LogoutAsync(), [] {
        MessageBus::Current().SendMessage(Messages::AuthStateChangedMessage{});
    });
}

void UserBlockViewModel::ThrowIfNotInitialized() const
{
    if (!authService_)
        throw InvalidOperationException("AuthService is not initialized. Please provide an instance through the constructor.");
}

} // namespace Launcher::Zelm::ViewModels::Navigation
