#include "Launcher.Zelm/App.h"
#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Services/IWindowService.h"
#include "Launcher.Zelm/Services/Impl/AuthService.h"
#include "Launcher.Zelm/Services/Impl/WindowService.h"
#include "Launcher.Zelm/ViewModels/MainWindowViewModel.h"
#include "Launcher.Zelm/Views/MainWindow.h"
#include "Launcher.Zelm/Views/SplashWindow.h"
#include "Updater.Core/Common/Exceptions.h"

#include "Support/EventLoop.h"
#include "Support/HttpTestServer.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace Launcher::Zelm;

namespace {

template <class TWindow>
TWindow* Shown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

// The whole start-up in this process: splash window, one turn of the event loop, the two service
// initialisations, the main window; closing it (the last window) disposes the container.
TEST(AppStartup, SplashThenMainWindowAndClosingTheLastWindowDisposesTheContainer)
{
    // The service's addresses lead to a test server that has stopped: the update configuration's
    // request is refused on this machine, nothing is looked up or sent beyond it.
    TestSupport::HttpTestServer stopped;
    stopped.Stop();
    qputenv("LAUNCHER_TEST_UPDATE_CONFIGURATION_URL", QByteArray::fromStdString(stopped.Url("patches/config.json")));
    qputenv("LAUNCHER_TEST_API_BASE_URL", QByteArray::fromStdString(stopped.Url("api/")));
    EXPECT_EQ(ViewModels::MainWindowViewModel::DefaultUpdateConfigurationUrl(), stopped.Url("patches/config.json"));
    EXPECT_EQ(Services::Impl::AuthService::DefaultLauncherApiBaseUrl(), stopped.Url("api/"));

    auto& app = static_cast<App&>(*qApp);
    app.Initialize();
    ASSERT_NE(app.ServiceProvider(), nullptr);
    EXPECT_EQ(ServiceLocator::Provider(), app.ServiceProvider());
    EXPECT_EQ(app.DataTemplates().size(), 1u);

    app.OnFrameworkInitializationCompleted();
    auto windowService =
        std::dynamic_pointer_cast<Services::Impl::WindowService>(ServiceLocator::GetService<Services::IWindowService>());
    ASSERT_NE(windowService, nullptr);
    auto* splash = Shown<Views::SplashWindow>();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(windowService->Window(), splash);
    EXPECT_EQ(Shown<Views::MainWindow>(), nullptr); // the rest waits for the event loop

    TestSupport::WaitUntil([] { return Shown<Views::MainWindow>() != nullptr && Shown<Views::SplashWindow>() == nullptr; },
                           "the main window in place of the splash");
    EXPECT_EQ(windowService->Window(), Shown<Views::MainWindow>());
    EXPECT_EQ(ServiceLocator::Provider(), app.ServiceProvider()); // not disposed before the end

    QMetaObject::invokeMethod(&app, [windowService] { windowService->Close(); }, Qt::QueuedConnection);
    EXPECT_EQ(TestSupport::ExecWithin("the loop to end with the last window"), 0); // the lifetime ends with it
    EXPECT_EQ(ServiceLocator::Provider(), nullptr);
    EXPECT_THROW(app.ServiceProvider()->GetService<Services::IWindowService>(),
                 Updater::Core::Common::InvalidOperationException);
}
