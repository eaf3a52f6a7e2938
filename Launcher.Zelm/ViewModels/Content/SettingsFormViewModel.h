/*
 * Holds the state and commands that a settings view binds to. Each flag is a bindable property
 * with a getter, a setter and a change signal, and four of them double as the conditions of their
 * commands. A view triggers commands, these call the public operations, and busy-state messages
 * feed back through the private handler into the flags. The services may be null, whereas the two
 * folder paths are resolved once during construction.
 */
#pragma once

#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/Services/IVersionService.h"
#include "Launcher.Zelm/Services/IWindowService.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include <QBindable>
#include <QFuture>
#include <QProperty>
#include <QString>
#include <QStringList>

#include <memory>

namespace Launcher::Zelm::ViewModels::Content {

// The settings side panel: the client language, a full check, clearing the caches and the
// installers in the client folder. The action buttons follow the busy state of the update runs.
class SettingsFormViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(bool IsRussianLanguage READ IsRussianLanguage WRITE SetIsRussianLanguage NOTIFY IsRussianLanguageChanged
                   BINDABLE bindableIsRussianLanguage)
    Q_PROPERTY(bool FullCheckButtonEnabled READ FullCheckButtonEnabled WRITE SetFullCheckButtonEnabled
                   NOTIFY FullCheckButtonEnabledChanged BINDABLE bindableFullCheckButtonEnabled)
    Q_PROPERTY(bool ClearCacheButtonEnabled READ ClearCacheButtonEnabled WRITE SetClearCacheButtonEnabled
                   NOTIFY ClearCacheButtonEnabledChanged BINDABLE bindableClearCacheButtonEnabled)
    Q_PROPERTY(bool SetupDirectXButtonEnabled READ SetupDirectXButtonEnabled WRITE SetSetupDirectXButtonEnabled
                   NOTIFY SetupDirectXButtonEnabledChanged BINDABLE bindableSetupDirectXButtonEnabled)
    Q_PROPERTY(bool SetupLibsButtonEnabled READ SetupLibsButtonEnabled WRITE SetSetupLibsButtonEnabled
                   NOTIFY SetupLibsButtonEnabledChanged BINDABLE bindableSetupLibsButtonEnabled)

public:
    // The two runtime-library installers, relative to the program folder, in the order they run.
    static const QStringList& VcRedistPaths();
    // The DirectX installer, relative to the program folder.
    static QString DirectXPath();

    // programFolder: the folder of the game client and its installers; empty means the folder of
    // the running executable. documentsFolder: the user's Documents folder; empty means the
    // system's. Neither service is tested for absence.
    SettingsFormViewModel(std::shared_ptr<Services::IWindowService> windowService,
                          std::shared_ptr<Services::IVersionService> versionService,
                          QString programFolder = {}, QString documentsFolder = {});
    // The command pointers are raw and are not deleted here.
    ~SettingsFormViewModel() override;

    bool IsRussianLanguage() const { return isRussianLanguage_.value(); }
    // Changes only the displayed state; storing the language in the version service is done by
    // SwitchLanguageAsync. Assigning an equal value emits no signal.
    void SetIsRussianLanguage(bool value) { isRussianLanguage_ = value; }
    // Lets other properties bind to this one; a plain assignment through the setter removes a
    // binding installed on it.
    QBindable<bool> bindableIsRussianLanguage() { return &isRussianLanguage_; }

    // Also the condition of FullCheckCommand, so button and command cannot disagree about it.
    bool FullCheckButtonEnabled() const { return fullCheckButtonEnabled_.value(); }
    void SetFullCheckButtonEnabled(bool value) { fullCheckButtonEnabled_ = value; }
    QBindable<bool> bindableFullCheckButtonEnabled() { return &fullCheckButtonEnabled_; }

    bool ClearCacheButtonEnabled() const { return clearCacheButtonEnabled_.value(); }
    // Written by the busy-state handler: false while busy, otherwise whether the cache folder
    // exists in the program folder.
    void SetClearCacheButtonEnabled(bool value) { clearCacheButtonEnabled_ = value; }
    QBindable<bool> bindableClearCacheButtonEnabled() { return &clearCacheButtonEnabled_; }

    // Reflects the disk as it was at the last idle message, not at the time of the call;
    // SetupDirectX therefore checks the file again.
    bool SetupDirectXButtonEnabled() const { return setupDirectXButtonEnabled_.value(); }
    void SetSetupDirectXButtonEnabled(bool value) { setupDirectXButtonEnabled_ = value; }
    QBindable<bool> bindableSetupDirectXButtonEnabled() { return &setupDirectXButtonEnabled_; }

    // True after an idle message if at least one of the runtime-library installers was found.
    bool SetupLibsButtonEnabled() const { return setupLibsButtonEnabled_.value(); }
    void SetSetupLibsButtonEnabled(bool value) { setupLibsButtonEnabled_ = value; }
    QBindable<bool> bindableSetupLibsButtonEnabled() { return &setupLibsButtonEnabled_; }

    // The command getters lend out pointers that the class keeps using, so callers must not delete
    // them.
    Reactive::ReactiveCommand<>* SwitchLanguageCommand() const noexcept { return switchLanguageCommand_; }
    Reactive::ReactiveCommand<>* FullCheckCommand() const noexcept { return fullCheckCommand_; }
    Reactive::ReactiveCommand<>* ClearCacheCommand() const noexcept { return clearCacheCommand_; }
    Reactive::ReactiveCommand<>* SetupDirectXCommand() const noexcept { return setupDirectXCommand_; }
    Reactive::ReactiveCommand<>* SetupLibsCommand() const noexcept { return setupLibsCommand_; }
    Reactive::ReactiveCommand<>* CloseCommand() const noexcept { return closeCommand_; }

    // Each operation catches and logs its own errors; none of the tasks fails.
    QFuture<void> SwitchLanguageAsync();
    // Returns once the request is sent; progress comes back later as busy-state messages.
    void FullCheck();
    // Works synchronously, so the calling thread is held until both folders are gone or an error
    // has been logged.
    void ClearCache();
    // The future finishes when the installer has ended, or is already finished when the file is
    // missing.
    QFuture<void> SetupDirectX();
    // The future covers all installers that are present, not just the first.
    QFuture<void> SetupLibs();
    void Close();

    // Gives the resolved folder, never the empty argument that stood for the default. The
    // reference is valid as long as this object lives.
    const QString& ProgramFolder() const noexcept { return programFolder_; }
    const QString& DocumentsFolder() const noexcept { return documentsFolder_; }

signals:
    // These signals are emitted by the bindable properties themselves when a value changes; the
    // code contains no explicit emit.
    void IsRussianLanguageChanged();
    void FullCheckButtonEnabledChanged();
    void ClearCacheButtonEnabledChanged();
    void SetupDirectXButtonEnabledChanged();
    void SetupLibsButtonEnabledChanged();

private:
    // Reached through a UI-thread subscription, since it writes properties that views are bound
    // to.
    void OnBusyStateChanged(bool isBusy);
    QString InProgramFolder(const QString& relativePath) const;
    // Expects an index of zero or more; one at or past the end of the list gives a finished
    // future.
    QFuture<void> RunLibraryInstaller(qsizetype index);

    // May be null; ClearCache then deletes without showing a confirmation.
    std::shared_ptr<Services::IWindowService> windowService_;
    // May be null; the constructor then assumes Russian, and switching the language only logs an
    // error.
    std::shared_ptr<Services::IVersionService> versionService_;
    // Root for the cache folder and the installer paths.
    QString programFolder_;
    // Parent of the first folder that ClearCache deletes, so a wrong value here redirects a
    // recursive deletion.
    QString documentsFolder_;

    // The initial true agrees with the Russian fallback, but the constructor overwrites it before
    // a caller can read it.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(SettingsFormViewModel, bool, isRussianLanguage_, true,
        &SettingsFormViewModel::IsRussianLanguageChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(SettingsFormViewModel, bool, fullCheckButtonEnabled_, false,
        &SettingsFormViewModel::FullCheckButtonEnabledChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(SettingsFormViewModel, bool, clearCacheButtonEnabled_, false,
        &SettingsFormViewModel::ClearCacheButtonEnabledChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(SettingsFormViewModel, bool, setupDirectXButtonEnabled_, false,
        &SettingsFormViewModel::SetupDirectXButtonEnabledChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(SettingsFormViewModel, bool, setupLibsButtonEnabled_, false,
        &SettingsFormViewModel::SetupLibsButtonEnabledChanged)

    Reactive::ReactiveCommand<>* switchLanguageCommand_ = nullptr;
    // This command and the next three are gated by the button flag of the same name; the
    // constructor assigns them all.
    Reactive::ReactiveCommand<>* fullCheckCommand_ = nullptr;
    Reactive::ReactiveCommand<>* clearCacheCommand_ = nullptr;
    Reactive::ReactiveCommand<>* setupDirectXCommand_ = nullptr;
    Reactive::ReactiveCommand<>* setupLibsCommand_ = nullptr;
    Reactive::ReactiveCommand<>* closeCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels::Content
