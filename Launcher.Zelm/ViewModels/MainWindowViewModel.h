#pragma once

#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/Services/IAuthService.h"
#include "Launcher.Zelm/Services/IVersionService.h"
#include "Launcher.Zelm/Services/IWindowService.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include "Updater.Core/Services/IUpdaterService.h"

#include <QFuture>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Launcher::Zelm::ViewModels {

// The main window's view model. Each activation checks the saved session and initialises the
// updater; the outcomes go out on the bus (SessionCheckedMessage, AuthStateChangedMessage,
// UpdaterInitializedMessage).
class MainWindowViewModel : public ViewModelBase {
    Q_OBJECT

public:
    // What the container does not provide: the program folder (default: the executable's folder)
    // and the update configuration's URL (default: the build's UpdateConfigurationUrl).
    struct Options {
        std::optional<std::filesystem::path> ProgramFolder;
        std::string UpdateConfigurationUrl = std::string(DefaultUpdateConfigurationUrl());
    };

    // Null services throw ArgumentNullException naming "authService", "windowService",
    // "updaterService" or "versionService", tested in that order.
    MainWindowViewModel(std::shared_ptr<Services::IAuthService> authService,
                        std::shared_ptr<Services::IWindowService> windowService,
                        std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                        std::shared_ptr<Services::IVersionService> versionService);
    MainWindowViewModel(std::shared_ptr<Services::IAuthService> authService,
                        std::shared_ptr<Services::IWindowService> windowService,
                        std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                        std::shared_ptr<Services::IVersionService> versionService, Options options);

    // UpdateConfigurationUrl of the build: an absolute URL of the update configuration file.
    static std::string_view DefaultUpdateConfigurationUrl() noexcept;

    Reactive::ReactiveCommand<>* CheckSessionCommand() const noexcept { return checkSessionCommand_; }
    Reactive::ReactiveCommand<>* InitializeCommand() const noexcept { return initializeCommand_; }

    // UI thread. The session check lets an unexpected error through to the default handler; the
    // initialisation never fails outward.
    QFuture<void> CheckSessionAsync();
    QFuture<void> InitializeAsync();

    const std::filesystem::path& ProgramFolder() const noexcept { return programFolder_; }

protected:
    // Starts both commands without waiting for either.
    void OnActivated() override;

private:
    std::shared_ptr<Services::IAuthService> authService_;
    std::shared_ptr<Services::IWindowService> windowService_;
    std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService_;
    std::shared_ptr<Services::IVersionService> versionService_;
    std::filesystem::path programFolder_;
    std::string updateConfigurationUrl_;

    Reactive::ReactiveCommand<>* checkSessionCommand_ = nullptr;
    Reactive::ReactiveCommand<>* initializeCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels
