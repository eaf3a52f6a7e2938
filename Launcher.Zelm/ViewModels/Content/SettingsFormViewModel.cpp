#include "Launcher.Zelm/ViewModels/Content/SettingsFormViewModel.h"

#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Messages/CloseSettingsFormMessage.h"
#include "Launcher.Zelm/Messages/RequestFullCheckMessage.h"
#include "Launcher.Zelm/Reactive/Continuation.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"
#include "Launcher.Zelm/Util/ElevatedProcess.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/DirectoryTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>

namespace Launcher::Zelm::ViewModels::Content {

using Enums::Languages;
using Reactive::MessageBus;
using Reactive::ReactiveCommand;
using Updater::Core::Common::InvalidOperationException;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::Log;

namespace {

// The two folders have different roots: this one lies under the documents folder, the next one
// under the program folder.
constexpr const char* SecureStoreFolderName = "Morvane";
constexpr const char* CacheFolderName = "cache";

// Going through UTF-16 keeps non-Latin folder names intact, whatever the narrow code page of the
// system is.
std::filesystem::path FileSystemPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

// False for a missing path as well as for a plain file, so callers need no separate existence
// test.
bool IsFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool IsFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// Deletes the folder with everything in it when it exists. A link or directory junction in its
// place, or anywhere below it, is removed itself, never what it points to.
void DeleteFolderIfExists(const QString& path)
{
    if (!IsFolder(path))
        return;
    Updater::Core::Platform::DirectoryTree::RemoveAll(FileSystemPath(path)); // throws IOException on failure
}

// Used for log entries only; file access goes through the unconverted path.
std::string DisplayPath(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

} // namespace

const QStringList& SettingsFormViewModel::VcRedistPaths()
{
    static const QStringList paths{QDir::toNativeSeparators(QStringLiteral("redist/vsc_redist.x64.exe")),
                                   QDir::toNativeSeparators(QStringLiteral("redist/vsc_redist.x86.exe"))};
    return paths;
}

QString SettingsFormViewModel::DirectXPath()
{
    return QDir::toNativeSeparators(QStringLiteral("redist/directx.exe"));
}

// An empty folder argument is replaced here, so the rest of the class can rely on the stored
// members and never repeats the fallback.
SettingsFormViewModel::SettingsFormViewModel(std::shared_ptr<Services::IWindowService> windowService,
    std::shared_ptr<Services::IVersionService> versionService, QString programFolder, QString documentsFolder)
    : windowService_(std::move(windowService)), versionService_(std::move(versionService)),
      programFolder_(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : std::move(programFolder)),
      documentsFolder_(documentsFolder.isEmpty()
                           ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                           : std::move(documentsFolder))
{
    // Without a version service, or when it reports no language, Russian is assumed. The member is
    // read here because the parameter has already been moved from.
    const Languages clientLanguage =
        (versionService_ ? versionService_->ClientLanguage() : std::nullopt).value_or(Languages::Ru);
    SetIsRussianLanguage(clientLanguage == Languages::Ru);

    // Switching the language and closing have no condition. The other four commands depend on
    // flags that start as false, so they stay unavailable until an idle message or a setter raises
    // them.
    switchLanguageCommand_ = ReactiveCommand<>::CreateFromTask([this] { return SwitchLanguageAsync(); }, this);
    fullCheckCommand_ = ReactiveCommand<>::Create([this] { FullCheck(); }, [this] { return FullCheckButtonEnabled(); }, this);
    clearCacheCommand_ = ReactiveCommand<>::Create([this] { ClearCache(); }, [this] { return ClearCacheButtonEnabled(); }, this);
    setupDirectXCommand_ = ReactiveCommand<>::CreateFromTask([this] { return SetupDirectX(); },
        [this] { return SetupDirectXButtonEnabled(); }, this);
    setupLibsCommand_ = ReactiveCommand<>::CreateFromTask([this] { return SetupLibs(); },
        [this] { return SetupLibsButtonEnabled(); }, this);
    closeCommand_ = ReactiveCommand<>::Create([this] { Close(); }, this);

    // The handler captures this, so the subscription must not outlive the object; it is handed to
    // Disposables() for that reason.
    Disposables().Add(MessageBus::Current().ListenOnUiThread<Messages::BusyStateMessage>(
        [this](const Messages::BusyStateMessage& message) { OnBusyStateChanged(message.IsBusy); }));
}

SettingsFormViewModel::~SettingsFormViewModel() = default;

QString SettingsFormViewModel::InProgramFolder(const QString& relativePath) const
{
    // Separators are normalized before joining: on Windows, "C:/Game" and "redist\directx.exe"
    // give "C:/Game/redist/directx.exe".
    return QDir(programFolder_).filePath(QDir::fromNativeSeparators(relativePath));
}

void SettingsFormViewModel::OnBusyStateChanged(bool isBusy)
{
    // A full check needs no file on disk, so its button depends on the busy state alone.
    SetFullCheckButtonEnabled(!isBusy);
    if (isBusy) {
        SetClearCacheButtonEnabled(false);
        SetSetupDirectXButtonEnabled(false);
        SetSetupLibsButtonEnabled(false);
        return;
    }
    // Each idle message looks at the disk again, so files that appeared or vanished during an
    // update run are taken into account.
    SetClearCacheButtonEnabled(IsFolder(InProgramFolder(QString::fromUtf8(CacheFolderName))));
    SetSetupDirectXButtonEnabled(IsFile(InProgramFolder(DirectXPath())));
    // One installer is enough to enable the button, because RunLibraryInstaller skips the files
    // that are absent.
    bool anyLibrary = false;
    for (const QString& entry : VcRedistPaths()) {
        if (IsFile(InProgramFolder(entry))) {
            anyLibrary = true;
            break;
        }
    }
    SetSetupLibsButtonEnabled(anyLibrary);
}

QFuture<void> SettingsFormViewModel::SwitchLanguageAsync()
{
    const auto logFailure = [] { Log::Error(std::current_exception(), "Ошибка при переключении языка"); };
    try {
        if (!versionService_)
            throw InvalidOperationException("No version service was given to the settings form.");
        SetIsRussianLanguage(!IsRussianLanguage());
        versionService_->SetClientLanguage(IsRussianLanguage() ? Languages::Ru : Languages::En);
        return Reactive::Continuation::OnFailed(this, versionService_->SaveSettings(), logFailure);
    } catch (...) {
        logFailure();
        return Tasks::CompletedTask();
    }
}

void SettingsFormViewModel::FullCheck()
{
    MessageBus::Current().SendMessage(Messages::RequestFullCheckMessage{});
    // Turned off at once, without waiting for a busy message; the next idle message turns it on
    // again.
    SetFullCheckButtonEnabled(false);
}

void SettingsFormViewModel::ClearCache()
{
    try {
        // Both deletions share one try block: if the first throws, the second and the success
        // message are skipped.
        DeleteFolderIfExists(QDir(documentsFolder_).filePath(QString::fromUtf8(SecureStoreFolderName)));
        DeleteFolderIfExists(InProgramFolder(QString::fromUtf8(CacheFolderName)));
        if (windowService_)
            (void)windowService_->ShowMessageWindow(QStringLiteral("Кэш успешно очищен.")); // not waited for
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка при очистке кэша");
    }
}

QFuture<void> SettingsFormViewModel::SetupDirectX()
{
    const auto logFailure = [] { Log::Error(std::current_exception(), "Ошибка при установке DirectX"); };
    try {
        const QString path = InProgramFolder(DirectXPath());
        if (!IsFile(path)) {
            Log::Error("Файл DirectX не найден: {Path}", DisplayPath(path));
            return Tasks::CompletedTask();
        }
        // The exit code is not read.
        return Reactive::Continuation::OnFailed(
            this, Util::ElevatedProcess::StartAndWait(path, QString(), QString()).then([](int) {}), logFailure);
    } catch (...) {
        logFailure();
        return Tasks::CompletedTask();
    }
}

QFuture<void> SettingsFormViewModel::SetupLibs()
{
    const auto logFailure = [] { Log::Error(std::current_exception(), "Ошибка при установке библиотек Visual C++"); };
    try {
        return Reactive::Continuation::OnFailed(this, RunLibraryInstaller(0), logFailure);
    } catch (...) {
        logFailure();
        return Tasks::CompletedTask();
    }
}

// Runs the installers from the given entry on, one after the other; an error ends the chain.
QFuture<void> SettingsFormViewModel::RunLibraryInstaller(qsizetype index)
{
    const QStringList& entries = VcRedistPaths();
    for (; index < entries.size(); ++index) {
        const QString path = InProgramFolder(entries[index]);
        if (!IsFile(path)) {
            Log::Error("Файл библиотеки не найден: {Path}", DisplayPath(path));
            continue;
        }
        return Reactive::Continuation::Then(this, Util::ElevatedProcess::StartAndWait(path, QString(), QString()),
                                            [this, index](int) { return RunLibraryInstaller(index + 1); })
            .unwrap();
    }
    return Tasks::CompletedTask();
}

void SettingsFormViewModel::Close()
{
    // The panel does not hide itself; ContentViewModel listens for this message and clears the
    // visibility flag.
    MessageBus::Current().SendMessage(Messages::CloseSettingsFormMessage{});
}

} // namespace Launcher::Zelm::ViewModels::Content
