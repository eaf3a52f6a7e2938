#include "Launcher.Zelm/App.h"
#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Services/IWindowService.h"
#include "Launcher.Zelm/Services/Impl/WindowService.h"
#include "Launcher.Zelm/Views/MainWindow.h"
#include "Launcher.Zelm/Views/SplashWindow.h"
#include "Updater.Core/Common/Exceptions.h"

#include "Support/EventLoop.h"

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

    TestSupport::WaitUntil([] { return Shown<Views::MainWindow>() != nullptr && Shown<Views::SplashWindow>() == nullptr; });
    EXPECT_EQ(windowService->Window(), Shown<Views::MainWindow>());
    EXPECT_EQ(ServiceLocator::Provider(), app.ServiceProvider()); // not disposed before the end

    QMetaObject::invokeMethod(&app, [windowService] { windowService->Close(); }, Qt::QueuedConnection);
    EXPECT_EQ(App::exec(), 0); // the lifetime ends with the last window
    EXPECT_EQ(ServiceLocator::Provider(), nullptr);
    EXPECT_THROW(app.ServiceProvider()->GetService<Services::IWindowService>(),
                 Updater::Core::Common::InvalidOperationException);
}
