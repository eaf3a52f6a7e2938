#pragma once

#include "Launcher.Zelm/Models/TokenResult.h"
#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/Services/IAuthService.h"
#include "Launcher.Zelm/Services/IVersionService.h"
#include "Launcher.Zelm/Services/IWindowService.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include "Updater.Core/Services/IConfigurationService.h"

#include <QBindable>
#include <QFuture>
#include <QProperty>

#include <filesystem>
#include <memory>
#include <string>

namespace Launcher::Zelm::ViewModels::Footer {

// The settings, play and sign-in buttons at the right end of the footer. Play asks the web API for
// a game token, puts the client language in place, starts the game client elevated with the token
// as its whole argument string and ends the launcher (Util::ProcessExit, code 0). The game's working
// folder is the directory part of its path taken in the program folder (the client folder), made
// absolute, never the process's current folder; the program started is the file name in it.
class FooterButtonsViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(bool IsBusy READ IsBusy WRITE SetIsBusy NOTIFY IsBusyChanged BINDABLE bindableIsBusy)
    Q_PROPERTY(bool IsAuthenticated READ IsAuthenticated WRITE SetIsAuthenticated NOTIFY IsAuthenticatedChanged
                   BINDABLE bindableIsAuthenticated)
    Q_PROPERTY(bool IsUpdateRequired READ IsUpdateRequired WRITE SetIsUpdateRequired NOTIFY IsUpdateRequiredChanged
                   BINDABLE bindableIsUpdateRequired)

public:
    // No services: the play command fails at once (ThrowIfNotInitialized).
    FooterButtonsViewModel();
    // programFolder: the client folder; empty for the folder of the running executable.
    FooterButtonsViewModel(std::shared_ptr<Services::IAuthService> authService,
                           std::shared_ptr<Services::IWindowService> windowService,
                           std::shared_ptr<Updater::Core::Services::IConfigurationService> updaterConfig,
                           std::shared_ptr<Services::IVersionService> versionService,
                           std::filesystem::path programFolder = {});
    ~FooterButtonsViewModel() override;

    bool IsBusy() const { return isBusy_.value(); }
    void SetIsBusy(bool value) { isBusy_ = value; }
    QBindable<bool> bindableIsBusy() { return &isBusy_; }

    bool IsAuthenticated() const { return isAuthenticated_.value(); }
    void SetIsAuthenticated(bool value) { isAuthenticated_ = value; }
    QBindable<bool> bindableIsAuthenticated() { return &isAuthenticated_; }

    bool IsUpdateRequired() const { return isUpdateRequired_.value(); }
    void SetIsUpdateRequired(bool value) { isUpdateRequired_ = value; }
    QBindable<bool> bindableIsUpdateRequired() { return &isUpdateRequired_; }

    Reactive::ReactiveCommand<>* SettingsCommand() const noexcept { return settingsCommand_; }
    Reactive::ReactiveCommand<>* PlayCommand() const noexcept { return playCommand_; }
    Reactive::ReactiveCommand<>* OpenAuthFormCommand() const noexcept { return openAuthFormCommand_; }

    static void OnSettingsClicked();
    static void OpenAuthForm();

    // Ends when the attempt has failed; on success the process ends inside it. Throws
    // InvalidOperationException at the call when a service is missing.
    QFuture<void> OnPlayClicked();

    void ThrowIfNotInitialized() const;

signals:
    void IsBusyChanged();
    void IsAuthenticatedChanged();
    void IsUpdateRequiredChanged();

private:
    QFuture<void> StartWithToken(const Models::TokenResult& token);
    std::filesystem::path GameFolder(const std::string& directory) const;
    void ReportStartFailure(std::exception_ptr error);
    void ShowMessage(const QString& text) const;
    void RefreshIsAuthenticated();

    std::shared_ptr<Services::IAuthService> authService_;
    std::shared_ptr<Services::IWindowService> windowService_;
    std::shared_ptr<Updater::Core::Services::IConfigurationService> updaterConfig_;
    std::shared_ptr<Services::IVersionService> versionService_;
    std::filesystem::path programFolder_;

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FooterButtonsViewModel, bool, isBusy_, false,
        &FooterButtonsViewModel::IsBusyChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FooterButtonsViewModel, bool, isAuthenticated_, false,
        &FooterButtonsViewModel::IsAuthenticatedChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FooterButtonsViewModel, bool, isUpdateRequired_, true,
        &FooterButtonsViewModel::IsUpdateRequiredChanged)

    Reactive::ReactiveCommand<>* settingsCommand_ = nullptr;
    Reactive::ReactiveCommand<>* playCommand_ = nullptr;
    Reactive::ReactiveCommand<>* openAuthFormCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels::Footer
