#include "Launcher.Zelm/ViewModels/FooterViewModel.h"

#include "Launcher.Zelm/Reactive/Continuation.h"
#include "Launcher.Zelm/Reactive/TaskOutcome.h"
#include "Launcher.Zelm/Reactive/UiScheduler.h"
#include "Launcher.Zelm/Util/ElevatedProcess.h"
#include "Launcher.Zelm/Util/ProcessExit.h"
#include "Launcher.Zelm/Util/ZipExtractor.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Extensions/FlurlExtensions.h"
#include "Updater.Core/Extensions/PathGuard.h"
#include "Updater.Core/Http/FlurlRequest.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/DirectoryTree.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Streams/OutputFileStream.h"

#include <QDir>
#include <QPointer>

#include <span>
#include <system_error>

// The launcher's self-update: the package is fetched and unpacked off the UI thread, then started
// as the installer.

namespace Launcher::Zelm::ViewModels {

namespace fs = std::filesystem;
using Updater::Core::Common::Decimal;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::Log;
using Updater::Core::Platform::Utf8;

namespace {

constexpr std::size_t CopyBlockSize = 81920;

QString Text(const fs::path& path) { return QString::fromStdString(Utf8::FromPath(path)); }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .startsWith(QLatin1String(prefix.data(), static_cast<qsizetype>(prefix.size())), Qt::CaseInsensitive);
}

} // namespace

QFuture<void> FooterViewModel::ExecuteSelfUpdate(const QString& url)
{
    SetProgressText(QStringLiteral("Обновление лаунчера..."));
    const fs::path dir = programFolder_ / ".selfupdate";
    const std::string packageUrl = url.toStdString();
    const bool allowHttp = allowHttpPackageUrl_;
    // Progress and texts are posted from the pool; they reach the view model only while it lives.
    const QPointer<FooterViewModel> self(this);
    const auto post = [self](std::function<void(FooterViewModel&)> work) {
        Reactive::UiScheduler::Post([self, work = std::move(work)] {
            if (self)
                work(*self);
        });
    };

    QFuture<fs::path> prepared = Tasks::Run([dir, packageUrl, allowHttp, post]() -> fs::path {
        // The package is run elevated: it must come over https (plain http only where the build allows it).
        if (!StartsWithIgnoringCase(packageUrl, "https://") &&
            !(allowHttp && StartsWithIgnoringCase(packageUrl, "http://")))
            throw Updater::Core::Common::InvalidOperationException(
                "Пакет обновления лаунчера принимается только по https: " + packageUrl);

        // A link in place of the folder goes itself; its target is never entered.
        Updater::Core::Platform::DirectoryTree::RemoveAll(dir);
        fs::create_directories(dir);

        Updater::Core::Http::FlurlRequest request(packageUrl);
        if (StartsWithIgnoringCase(packageUrl, "https://"))
            request.WithHttpsOnly(); // a redirect must not take the package off https
        const auto head = request.Head();
        const std::int64_t size = Updater::Core::Extensions::FlurlExtensions::GetContentLength(&head);
        if (size == 0)
            throw Updater::Core::Common::IOException("Не удалось получить размер файла обновления.");

        // The name comes from the configured URL: only a plain file name is joined to the folder.
        const std::string fileName = packageUrl.substr(packageUrl.rfind('/') + 1);
        if (!Updater::Core::Extensions::PathGuard::IsSafeRelativePath(fileName) ||
            fileName.find_first_of("/\\") != std::string::npos)
            throw Updater::Core::Common::IOException("Недопустимое имя файла обновления: '" + fileName + "'");
        const fs::path packageFile = dir / Utf8::ToPath(fileName);

        // The body may not pass the announced length.
        request.WithMaxBodySize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
        const auto reply = request.Get();
        const std::string& body = reply.Body();
        {
            Updater::Core::Streams::OutputFileStream file(packageFile, 4096);
            std::int64_t done = 0;
            for (std::size_t offset = 0; offset < body.size(); offset += CopyBlockSize) {
                const std::size_t count = std::min(CopyBlockSize, body.size() - offset);
                file.Write(std::as_bytes(std::span(body.data() + offset, count)), 0, static_cast<std::int32_t>(count));
                done += static_cast<std::int64_t>(count);
                const Decimal value = Share(done, size, 2);
                post([value](FooterViewModel& vm) { vm.SetProgressValue(value); });
            }
            file.Flush();
        }

        post([](FooterViewModel& vm) { vm.SetProgressText(QStringLiteral("Распаковка обновления...")); });
        Util::ZipExtractor::ExtractToDirectory(packageFile, dir);
        fs::remove(packageFile);

        const fs::path exe = dir / "Launcher.exe";
        if (!fs::is_regular_file(exe))
            throw Updater::Core::Common::FileNotFoundException("Файл обновления не найден.", Utf8::FromPath(exe));
        return exe;
    });

    return Reactive::Continuation::Then(this, prepared, [this, dir](QFuture<fs::path> finished) {
        try {
            const fs::path exe = Reactive::TaskOutcome::Of(finished);
            QString folder = QDir::toNativeSeparators(Text(programFolder_));
            if (!folder.endsWith(QDir::separator()))
                folder += QDir::separator();
            Util::ElevatedProcess::Start(Text(exe), QStringList{QStringLiteral("-update"), folder}, Text(dir));
            Util::ProcessExit::Exit(0);
        } catch (...) {
            FailSelfUpdate(std::current_exception());
        }
    });
}

void FooterViewModel::FailSelfUpdate(std::exception_ptr error)
{
    Log::Error(error, "Ошибка при самобновлении лаунчера");
    SetProgressText(QStringLiteral("Ошибка при обновлении лаунчера."));
    DeleteSelfUpdateFolder();
}

void FooterViewModel::DeleteSelfUpdateFolder() const
{
    // A folder that cannot go now goes at the next start.
    try {
        Updater::Core::Platform::DirectoryTree::RemoveAll(programFolder_ / ".selfupdate");
    } catch (const Updater::Core::Common::IOException&) {
    }
}

} // namespace Launcher::Zelm::ViewModels
