#include "Launcher.Zelm/App.h"

#include "Launcher.Zelm/Program.h"
#include "Launcher.Zelm/Reactive/Continuation.h"
#include "Launcher.Zelm/Reactive/UiScheduler.h"
#include "Launcher.Zelm/ServiceCollectionExtensions.h"
#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Services/IAuthService.h"
#include "Launcher.Zelm/Services/IVersionService.h"
#include "Launcher.Zelm/Services/IWindowService.h"
#include "Launcher.Zelm/Styles/Fonts.h"
#include "Launcher.Zelm/Styles/PixmapPrefetch.h"
#include "Launcher.Zelm/Styles/StyleLoader.h"
#include "Launcher.Zelm/Util/ProcessExit.h"
#include "Launcher.Zelm/ViewLocator.h"
#include "Launcher.Zelm/Views/MainWindow.h"
#include "Launcher.Zelm/Views/SplashWindow.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/DependencyInjection/ServiceCollection.h"
#include "Updater.Core/Http/FlurlRequest.h"
#include "Updater.Core/Logging/Log.h"

#include <QPromise>

namespace Launcher::Zelm {

using Updater::Core::Common::Tasks;
using Updater::Core::Logging::Log;

namespace {

// One try of the installer's retry loop, UpdateRetryInterval after the previous one ended.
void TryUpdate(std::shared_ptr<QPromise<void>> promise, int attempt)
{
    Tasks::Delay(App::UpdateRetryInterval()).then(&Tasks::Pool(), [promise, attempt] {
        try {
            if (Program::TryCopyAllFiles()) {
                Program::RunUpdated();
                Util::ProcessExit::Exit(0);
                promise->finish();
                return;
            }
            if (attempt < App::UpdateRetryCount) {
                TryUpdate(promise, attempt + 1);
                return;
            }
            auto windowService = ServiceLocator::GetService<Services::IWindowService>();
            Reactive::UiScheduler::Post([windowService] {
                // Nothing waits for this part of the task either; an error must not reach the loop.
                try {
                    Styles::Fonts::Register();
                    Tasks::Forget(windowService->ShowMessageWindow(
                        QStringLiteral("Не удалось обновить лаунчер. Пожалуйста, попробуйте позже."),
                        [] { Util::ProcessExit::Exit(1); }));
                } catch (...) {
                    Updater::Core::Common::TaskScheduler::ReportUnobserved(std::current_exception());
                }
            });
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
}

} // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv) {}

App::~App()
{
    mainWindow_.reset();
    splashWindow_.reset();
    Styles::PixmapPrefetch::WaitForDecoding();
    Styles::Fonts::WaitForRegistration();
    httpLibraryReady_.waitForFinished();
}

void App::Initialize()
{
    // The content's background is the one large picture: it decodes while the splash window
    // comes up and the services start, and the main window's first polish finds it in the cache.
    Tasks::Forget(Styles::PixmapPrefetch::Start(this, {QStringLiteral(":/Assets/bg.png")}));
    // The splash window shows no text: the fonts are registered beside it.
    Styles::StyleLoader::Load(*this, Styles::StyleLoader::FontRegistration::InBackground);
    ConfigureServices();
    dataTemplates_.push_back(std::make_shared<ViewLocator>());
}

void App::ConfigureServices()
{
    Updater::Core::DependencyInjection::ServiceCollection services;
    ServiceCollectionExtensions::AddApplicationServices(services);
    serviceProvider_ = services.BuildServiceProvider();
    ServiceLocator::Initialize(serviceProvider_);
}

void App::OnFrameworkInitializationCompleted()
{
    try {
        auto windowService = ServiceLocator::GetService<Services::IWindowService>();
        splashWindow_ = std::make_unique<Views::SplashWindow>();
        windowService->SetWindow(splashWindow_.get());
        splashWindow_->show();
        // One turn of the event loop before the rest.
        Reactive::UiScheduler::Post([this] { ContinueStartup(); });
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка инициализации приложения");
    }
}

void App::ContinueStartup()
{
    try {
        if (!Program::UpdateTargetDirectory().isNull()) {
            Tasks::Forget(Tasks::Run([] { return ExecuteUpdate(); }).unwrap());
            return;
        }
        Reactive::Continuation::Then(this, InitializeServicesAsync(), [this](QFuture<void> initialized) {
            try {
                initialized.waitForFinished(); // rethrows the initialisation's error
            } catch (...) {
                Log::Error(std::current_exception(), "Ошибка инициализации сервисов");
                splashWindow_->close();
                return;
            }
            try {
                ShowMainWindow();
            } catch (...) {
                Log::Error(std::current_exception(), "Ошибка инициализации приложения");
            }
        });
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка инициализации приложения");
    }
}

QFuture<void> App::InitializeServicesAsync()
{
    try {
        auto authService = ServiceLocator::GetService<Services::IAuthService>();
        return Reactive::Continuation::Then(this, authService->InitAsync(), [] {
                   return ServiceLocator::GetService<Services::IVersionService>()->InitAsync();
               })
            .unwrap();
    } catch (...) {
        return Tasks::FromException(std::current_exception());
    }
}

void App::ShowMainWindow()
{
    // Building the main window lays out texts, so it needs the fonts; its first polish, when it
    // is shown, needs the background, which meanwhile finishes decoding.
    Styles::Fonts::Register();
    auto windowService = ServiceLocator::GetService<Services::IWindowService>();
    mainWindow_ = std::make_unique<Views::MainWindow>();
    Styles::PixmapPrefetch::FillCache();
    windowService->SetWindow(mainWindow_.get());
    mainWindow_->show();
    // libcurl, opened on its first use, is set up on the pool once the main window is up (its
    // first requests follow at once) and waited for before the application goes, so that no exit
    // meets curl_global_init half done while the exit handlers tear OpenSSL down. Earlier, its
    // twenty-odd libraries would load beside the main window's construction.
    httpLibraryReady_ = Tasks::Run([] {
        try {
            Updater::Core::Http::FlurlRequest::InitializeLibrary();
        } catch (...) {
            // The first request reports it.
        }
    });
    splashWindow_->close();
    connect(this, &QGuiApplication::lastWindowClosed, this, &App::OnShutdownRequested);
}

void App::OnShutdownRequested()
{
    ServiceLocator::Dispose();
}

QFuture<void> App::ExecuteUpdate()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Taken before the move below, which leaves the local pointer empty.
    QFuture<void> done = promise->future();
    TryUpdate(std::move(promise), 1);
    return done;
}

std::chrono::milliseconds App::UpdateRetryInterval()
{
    // Evaluated once per process, so later changes to the variable have no effect. 250 gives 250
    // ms; 0, 1001 or text that is no number gives 1,000 ms.
    static const std::chrono::milliseconds interval = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("LAUNCHER_UPDATE_RETRY_INTERVAL_MS", &ok);
        return std::chrono::milliseconds(ok && value >= 1 && value <= 1000 ? value : 1000);
    }();
    return interval;
}

} // namespace Launcher::Zelm
