#include "Launcher.Zelm/ViewModels/Footer/FooterButtonsViewModel.h"

#include "Launcher.Zelm/Messages/AuthStateChangedMessage.h"
#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Messages/OpenAuthFormMessage.h"
#include "Launcher.Zelm/Messages/OpenSettingsFormMessage.h"
#include "Launcher.Zelm/Messages/SessionCheckedMessage.h"
#include "Launcher.Zelm/Messages/UpdateFinishedMessage.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/Reactive/Continuation.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"
#include "Launcher.Zelm/Util/ElevatedProcess.h"
#include "Launcher.Zelm/Util/LogRedaction.h"
#include "Launcher.Zelm/Util/ProcessExit.h"
#include "Launcher.Zelm/Util/ProgramFolder.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/Utf8.h"

namespace Launcher::Zelm::ViewModels::Footer {

using namespace Messages;
using Enums::GetTokenResultType;
using Reactive::MessageBus;
using Reactive::ReactiveCommand;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::InvalidOperationException;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::Log;
using Updater::Core::Platform::Utf8;

namespace {

// StartWithToken handles Success before this call, so the default branch serves results without a
// text of their own.
QString TokenResultText(GetTokenResultType result)
{
    switch (result) {
    case GetTokenResultType::SessionExpired:
        return QStringLiteral("Сессия истекла. Пожалуйста, войдите в систему снова.");
    case GetTokenResultType::AccountBanned:
        return QStringLiteral("Ваш аккаунт заблокирован.");
    case GetTokenResultType::ServerError:
        return QStringLiteral("Ошибка сервера. Пожалуйста, попробуйте позже.");
    default:
        return QStringLiteral("Неизвестная ошибка. Пожалуйста, попробуйте позже.");
    }
}

} // namespace

FooterButtonsViewModel::FooterButtonsViewModel()
{
    settingsCommand_ = ReactiveCommand<>::Create([] { OnSettingsClicked(); }, this);
    // IsUpdateRequired starts as true, so Play is refused until an initialised updater or a
    // finished update clears the flag.
    playCommand_ = ReactiveCommand<>::CreateFromTask([this] { return OnPlayClicked(); },
        [this] { return !IsBusy() && !IsUpdateRequired(); }, this);
    openAuthFormCommand_ = ReactiveCommand<>::Create([] { OpenAuthForm(); }, [this] { return !IsAuthenticated(); }, this);
}

FooterButtonsViewModel::FooterButtonsViewModel(std::shared_ptr<Services::IAuthService> authService,
    std::shared_ptr<Services::IWindowService> windowService,
    std::shared_ptr<Updater::Core::Services::IConfigurationService> updaterConfig,
    std::shared_ptr<Services::IVersionService> versionService, std::filesystem::path programFolder)
    : FooterButtonsViewModel()
{
    if (!authService)
        throw ArgumentNullException("authService");
    if (!windowService)
        throw ArgumentNullException("windowService");
    if (!updaterConfig)
        throw ArgumentNullException("updaterConfig");
    if (!versionService)
        throw ArgumentNullException("versionService");
    authService_ = std::move(authService);
    windowService_ = std::move(windowService);
    updaterConfig_ = std::move(updaterConfig);
    versionService_ = std::move(versionService);
    programFolder_ = std::move(programFolder);

    RefreshIsAuthenticated();

    auto& bus = MessageBus::Current();
    Disposables().Add(bus.ListenOnUiThread<AuthStateChangedMessage>([this](const auto&) { RefreshIsAuthenticated(); }));
    Disposables().Add(bus.ListenOnUiThread<UpdaterInitializedMessage>(
        [this](const UpdaterInitializedMessage& message) {
            SetIsUpdateRequired(message.CurrentVersion < message.LatestVersion);
        },
        [](const UpdaterInitializedMessage& message) { return message.IsInitialized; }));
    Disposables().Add(bus.ListenOnUiThread<UpdateFinishedMessage>([this](const auto&) { SetIsUpdateRequired(false); }));
    Disposables().Add(bus.ListenOnUiThread<SessionCheckedMessage>([this](const auto&) { RefreshIsAuthenticated(); }));
    Disposables().Add(bus.ListenOnUiThread<BusyStateMessage>([this](const BusyStateMessage& message) {
        SetIsBusy(message.IsBusy);
    }));
}

FooterButtonsViewModel::~FooterButtonsViewModel() = default;

void FooterButtonsViewModel::RefreshIsAuthenticated()
{
    // A missing service counts as signed out.
    SetIsAuthenticated(authService_ && authService_->CurrentUser() != nullptr);
}

void FooterButtonsViewModel::OnSettingsClicked()
{
    MessageBus::Current().SendMessage(OpenSettingsFormMessage{});
}

void FooterButtonsViewModel::OpenAuthForm()
{
    MessageBus::Current().SendMessage(OpenAuthFormMessage{});
}

// Reports the first missing service in this order; on a default-constructed instance that is
// AuthService.
void FooterButtonsViewModel::ThrowIfNotInitialized() const
{
    if (!authService_)
        throw InvalidOperationException("AuthService is not initialized. Please provide an instance through the constructor.");
    if (!updaterConfig_)
        throw InvalidOperationException("UpdaterConfig is not initialized. Please provide an instance through the constructor.");
    if (!windowService_)
        throw InvalidOperationException("WindowService is not initialized. Please provide an instance through the constructor.");
    if (!versionService_)
        throw InvalidOperationException("VersionService is not initialized. Please provide an instance through the constructor.");
}

QFuture<void> FooterButtonsViewModel::OnPlayClicked()
{
    ThrowIfNotInitialized(); // outside the guarded region: escapes to the command's error handler

    QFuture<void> attempt;
    try {
        attempt = Reactive::Continuation::Then(this, authService_->GetTokenAsync(),
                                               [this](const Models::TokenResult& token) { return StartWithToken(token); })
                      .unwrap();
    } catch (...) {
        attempt = Tasks::FromException(std::current_exception());
    }
    return Reactive::Continuation::OnFailed(this, attempt, [this] { ReportStartFailure(std::current_exception()); });
}

QFuture<void> FooterButtonsViewModel::StartWithToken(const Models::TokenResult& token)
{
    const Updater::Core::Models::StartupArgs startupArgs = updaterConfig_->GetStartupArgs();
    if (token.Result != GetTokenResultType::Success) {
        ShowMessage(TokenResultText(token.Result));
        return Tasks::CompletedTask();
    }
    return Reactive::Continuation::Then(this, versionService_->EnsureClientLanguage(),
                                        [this, startupArgs, gameToken = token.Token.value_or("")] {
        const std::filesystem::path folder = GameFolder(startupArgs.Directory);
        try {
            Util::ElevatedProcess::Start(QString::fromStdString(startupArgs.FileName.value_or("")),
                                         QString::fromStdString(gameToken),
                                         QString::fromStdString(Utf8::FromPath(folder)));
        } catch (...) {
            // The error is logged; the game token must not be in its text.
            const std::string secrets[] = {gameToken};
            std::rethrow_exception(Util::LogRedaction::Redact(std::current_exception(), secrets));
        }
        Util::ProcessExit::Exit(0);
    });
}

std::filesystem::path FooterButtonsViewModel::GameFolder(const std::string& directory) const
{
    std::filesystem::path folder = std::filesystem::absolute(programFolder_.empty() ? Util::ProgramFolder::Path() : programFolder_);
    if (!directory.empty())
        folder /= Utf8::ToPath(directory);
    return folder.lexically_normal();
}

void FooterButtonsViewModel::ReportStartFailure(std::exception_ptr error)
{
    Log::Error(error, "Ошибка при запуске игры");
    if (windowService_)
        ShowMessage(QStringLiteral("Произошла ошибка при запуске игры. Пожалуйста, попробуйте позже."));
}

// Needs windowService_: OnPlayClicked has checked it for StartWithToken, and ReportStartFailure
// checks it itself.
void FooterButtonsViewModel::ShowMessage(const QString& text) const
{
    (void)windowService_->ShowMessageWindow(text); // not waited for
}

} // namespace Launcher::Zelm::ViewModels::Footer
