#include "Launcher.Zelm/ViewModels/MainWindowViewModel.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Launcher::Zelm::ViewModels {

using Updater::Core::Common::Tasks;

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
    programFolder_ = options.ProgramFolder ? *options.ProgramFolder
                                           : QFileInfo(QCoreApplication::applicationDirPath()).filesystemAbsoluteFilePath();
}

std::string_view MainWindowViewModel::DefaultUpdateConfigurationUrl() noexcept { return UPDATE_CONFIGURATION_URL; }

void MainWindowViewModel::OnActivated()
{
    checkSessionCommand_->Execute();
    initializeCommand_->Execute();
}

QFuture<void> MainWindowViewModel::CheckSessionAsync() { return Tasks::CompletedTask(); }
QFuture<void> MainWindowViewModel::InitializeAsync() { return Tasks::CompletedTask(); }

} // namespace Launcher::Zelm::ViewModels
