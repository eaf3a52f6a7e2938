#include "Launcher.Zelm/ViewModels/MainWindowViewModel.h"

#include "Launcher.Zelm/Messages/AuthStateChangedMessage.h"
#include "Launcher.Zelm/Messages/SessionCheckedMessage.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/Reactive/Continuation.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"
#include "Launcher.Zelm/Reactive/TaskOutcome.h"
#include "Launcher.Zelm/Util/ProgramFolder.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Platform/DirectoryTree.h"


namespace Launcher::Zelm::ViewModels {

namespace fs = std::filesystem;
using Enums::CheckSessionResultType;
using Reactive::MessageBus;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::Log;

MainWindowViewModel::MainWindowViewModel(std::shared_ptr<Services::IAuthService> authService,
                                         std::shared_ptr<Services::IWindowService> windowService,
                                         std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                                         std::shared_ptr<Services::IVersionService> versionService)
    : MainWindowViewModel(std::move(authService), std::move(windowService), std::move(updaterService),
                          std::move(versionService), Options{})
{
}

MainWindowViewModel::MainWindowViewModel(std::shared_ptr<Services::IAuthService> authService,
                                         std::shared_ptr<Services::IWindowService> windowService,
                                         std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                                         std::shared_ptr<Services::IVersionService> versionService, Options options)
    : authService_(std::move(authService)), windowService_(std::move(windowService)),
      updaterService_(std::move(updaterService)), versionService_(std::move(versionService)),
      updateConfigurationUrl_(std::move(options.UpdateConfigurationUrl))
{
    checkSessionCommand_ = Reactive::ReactiveCommand<>::CreateFromTask([this] { return CheckSessionAsync(); }, this);
    initializeCommand_ = Reactive::ReactiveCommand<>::CreateFromTask([this] { return InitializeAsync(); }, this);
    if (!authService_)
        throw Updater::Core::Common::ArgumentNullException("authService");
    if (!windowService_)
        throw Updater::Core::Common::ArgumentNullException("windowService");
    if (!updaterService_)
        throw Updater::Core::Common::ArgumentNullException("updaterService");
    if (!versionService_)
        throw Updater::Core::Common::ArgumentNullException("versionService");
    programFolder_ = options.ProgramFolder.value_or(Util::ProgramFolder::Path());
}

std::string_view MainWindowViewModel::DefaultUpdateConfigurationUrl() noexcept { return UPDATE_CONFIGURATION_URL; }

void MainWindowViewModel::OnActivated()
{
    // Both run up to their first wait, then side by side; their results are not awaited.
    (void)checkSessionCommand_->Execute();
    (void)initializeCommand_->Execute();
}

QFuture<void> MainWindowViewModel::CheckSessionAsync()
{
    const auto sendChecked = [] { MessageBus::Current().SendMessage(Messages::SessionCheckedMessage{}); };
    if (!authService_->CurrentUser()) {
        sendChecked();
        return Tasks::CompletedTask();
    }
    return Reactive::Continuation::Then(this, authService_->CheckSessionAsync(),
                                        [this, sendChecked](QFuture<CheckSessionResultType> checked) {
        // An error here has no handler of its own: it ends the command and reaches the default one.
        const CheckSessionResultType result = Reactive::TaskOutcome::Of(checked);
        QString message;
        switch (result) {
        case CheckSessionResultType::Success: break;
        case CheckSessionResultType::SessionExpired:
            message = QStringLiteral("Сессия истекла. Пожалуйста, войдите снова.");
            break;
        case CheckSessionResultType::AccountBanned:
            message = QStringLiteral("Ваш аккаунт заблокирован. Пожалуйста, свяжитесь с поддержкой.");
            break;
        default:
            message = QStringLiteral("Произошла неизвестная ошибка при проверке сессии.");
            break;
        }
        if (result != CheckSessionResultType::Success) {
            (void)windowService_->ShowMessageWindow(message);
            MessageBus::Current().SendMessage(Messages::AuthStateChangedMessage{});
        }
        sendChecked();
    });
}

QFuture<void> MainWindowViewModel::InitializeAsync()
{
    const auto fail = [] {
        Log::Error(std::current_exception(), "Ошибка при инициализации обновлений");
        MessageBus::Current().SendMessage(Messages::UpdaterInitializedMessage{false, 0, 0, 0});
    };

    QFuture<bool> loaded;
    try {
        const fs::path selfUpdate = programFolder_ / ".selfupdate";
        using Updater::Core::Platform::DirectoryTree;
        if (DirectoryTree::Kind(selfUpdate) != DirectoryTree::EntryKind::None) {
            Log::Information("Удаление директории .selfupdate");
            DirectoryTree::RemoveAll(selfUpdate); // a link in its place goes itself, its target stays
        }
        loaded = updaterService_->ConfigurationService()->InitializeAsync(updateConfigurationUrl_);
    } catch (...) {
        fail();
        return Tasks::CompletedTask();
    }

    return Reactive::Continuation::Then(this, loaded, [this, fail](QFuture<bool> finished) {
        try {
            const bool initialized = Reactive::TaskOutcome::Of(finished);
            const auto& configuration = updaterService_->ConfigurationService();
            const std::int32_t clientVersion = versionService_->CurrentVersion().value_or(0);
            const auto& list = configuration->VersionsList();
            const std::int32_t latestVersion = list ? list->CurrentVersion : 0;
            const auto& loadedConfiguration = configuration->Configuration();
            const std::int32_t updaterVersion =
                loadedConfiguration ? loadedConfiguration->UpdaterVersion.value_or(0) : 0;
            Log::Information("Инициализация обновлений завершена. Результат: {Result}, версия клиента: {ClientVersion}, "
                             "версия сервера: {CurrentVersion}",
                             initialized ? "True" : "False", clientVersion, latestVersion);
            MessageBus::Current().SendMessage(
                Messages::UpdaterInitializedMessage{initialized, clientVersion, latestVersion, updaterVersion});
        } catch (...) {
            fail();
        }
    });
}

} // namespace Launcher::Zelm::ViewModels
