#pragma once

// The launcher's application: loads the look, builds the service container and publishes it
// through ServiceLocator, installs the view locator, then runs the start-up: splash window, saved
// session and version settings, main window; or, for the installer, the copy retries.

#include "Updater.Core/DependencyInjection/ServiceProvider.h"

#include <QApplication>
#include <QFuture>

#include <chrono>
#include <memory>
#include <vector>

namespace Launcher::Zelm {

class ViewLocator;

namespace Views {
class MainWindow;
class SplashWindow;
} // namespace Views

class App : public QApplication {
    Q_OBJECT

public:
    App(int& argc, char** argv);
    ~App() override;

    // Kit hook, once, on the UI thread: the look, the container, the view locator.
    void Initialize();

    // Kit hook: shows the splash window and returns; the rest of the start-up runs from the event
    // loop. Never lets an error out.
    void OnFrameworkInitializationCompleted();

    // The installer's copy retries (thread pool): up to 30 tries, UpdateRetryInterval apart; a
    // successful copy starts the installed launcher and ends the process with 0; after the last
    // failure a message window whose closing ends it with 1. The task ends when that window was
    // handed to the UI thread.
    static QFuture<void> ExecuteUpdate();
    static constexpr int UpdateRetryCount = 30;

    // 1,000 ms; LAUNCHER_UPDATE_RETRY_INTERVAL_MS (1 to 1000) shortens it for tests.
    static std::chrono::milliseconds UpdateRetryInterval();

    const std::shared_ptr<Updater::Core::DependencyInjection::ServiceProvider>& ServiceProvider() const
    {
        return serviceProvider_;
    }

    // The application's data templates: what a content control asks to turn a view model into
    // its view.
    const std::vector<std::shared_ptr<ViewLocator>>& DataTemplates() const { return dataTemplates_; }

private:
    void ConfigureServices();
    void ContinueStartup();
    QFuture<void> InitializeServicesAsync();
    void ShowMainWindow();
    void OnShutdownRequested();

    std::shared_ptr<Updater::Core::DependencyInjection::ServiceProvider> serviceProvider_;
    std::vector<std::shared_ptr<ViewLocator>> dataTemplates_;
    QFuture<void> httpLibraryReady_; // libcurl set up on the pool while the services start
    std::unique_ptr<Views::SplashWindow> splashWindow_;
    std::unique_ptr<Views::MainWindow> mainWindow_;
};

} // namespace Launcher::Zelm
