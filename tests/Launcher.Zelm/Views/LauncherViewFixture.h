#pragma once

// The launcher's main window over view models built by a test container: fake services, every
// view model transient, the launcher's style sheets loaded. Pixel and pointer helpers for it.

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Styles/StyleLoader.h"
#include "Launcher.Zelm/ViewModels/ContentViewModel.h"
#include "Launcher.Zelm/ViewModels/Content/AuthFormViewModel.h"
#include "Launcher.Zelm/ViewModels/Content/SettingsFormViewModel.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"
#include "Launcher.Zelm/ViewModels/Footer/FooterButtonsViewModel.h"
#include "Launcher.Zelm/ViewModels/HeaderViewModel.h"
#include "Launcher.Zelm/ViewModels/MainWindowViewModel.h"
#include "Launcher.Zelm/ViewModels/NavigationViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/LanguageBlockViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/LinksGroupViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/SocialGroupViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/UserBlockViewModel.h"
#include "Launcher.Zelm/Views/MainWindow.h"

#include "Launcher.Zelm/ViewModels/RecordingWindowService.h"
#include "Launcher.Zelm/ViewModels/StartupArgsConfigurationService.h"
#include "Launcher.Zelm/ViewModels/StubAuthService.h"
#include "Pixels.h"

#include "Support/TempDir.h"

#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/DependencyInjection/ServiceCollection.h"
#include "Updater.Core/Services/IUpdaterService.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ViewTests {

// Settings kept in memory; the client is Russian and at version 1.
class MemoryVersionService final : public Launcher::Zelm::Services::IVersionService {
public:
    // A version is present, so view models do not see a client without one.
    std::optional<std::int32_t> CurrentVersion() const override { return 1; }
    std::optional<Launcher::Zelm::Enums::Languages> LauncherLanguage() const override { return launcher_; }
    // The new value is visible to the getter at once, without SaveSettings(). An empty optional is
    // stored too and then reads as no language chosen.
    void SetLauncherLanguage(std::optional<Launcher::Zelm::Enums::Languages> value) override { launcher_ = value; }
    std::optional<Launcher::Zelm::Enums::Languages> ClientLanguage() const override { return client_; }
    void SetClientLanguage(std::optional<Launcher::Zelm::Enums::Languages> value) override { client_ = value; }
    // This and the saving calls return futures that are already finished: nothing is written
    // anywhere, and waiting for them does not block.
    QFuture<void> InitAsync() override { return Updater::Core::Common::Tasks::CompletedTask(); }
    QFuture<void> SaveSettings() override { return Updater::Core::Common::Tasks::CompletedTask(); }
    QFuture<void> SaveCurrentVersion(std::int32_t) override { return Updater::Core::Common::Tasks::CompletedTask(); }
    QFuture<void> EnsureClientLanguage() override { return Updater::Core::Common::Tasks::CompletedTask(); }

private:
    // Both languages start as Russian; the language toggle test counts on the Russian button being
    // the chosen one.
    std::optional<Launcher::Zelm::Enums::Languages> launcher_ = Launcher::Zelm::Enums::Languages::Ru;
    std::optional<Launcher::Zelm::Enums::Languages> client_ = Launcher::Zelm::Enums::Languages::Ru;
};

// An updater that is never asked to run: its configuration cannot be loaded, so the footer stays
// on the failed start.
class IdleUpdaterService final : public Updater::Core::Services::IUpdaterService {
public:
    // Shares ownership of the configuration, which is the same object the container hands out as
    // IConfigurationService.
    explicit IdleUpdaterService(std::shared_ptr<Updater::Core::Services::IConfigurationService> configuration)
        : configuration_(std::move(configuration))
    {
    }
    // Throws during the call itself, so the caller gets an exception and not a failed future.
    QFuture<void> ExecuteStartupCheck(std::optional<std::string>, std::stop_token) override { return Never(); }
    QFuture<void> ExecuteUpdate(std::optional<std::string>, std::int32_t, std::stop_token) override { return Never(); }
    // Subscribers can attach as usual, but nothing in this class sends an event.
    Updater::Core::Common::Subject<Updater::Core::Models::UpdaterEvent>& Events() override { return events_; }
    // Returns a reference to the member, valid only as long as this service lives.
    const std::shared_ptr<Updater::Core::Services::IConfigurationService>& ConfigurationService() const override
    {
        return configuration_;
    }

private:
    // Has a future as return type only so that both run methods can return its call; it leaves by
    // the exception.
    static QFuture<void> Never()
    {
        throw Updater::Core::Common::NotSupportedException("not part of this test double");
    }

    std::shared_ptr<Updater::Core::Services::IConfigurationService> configuration_;
    Updater::Core::Common::Subject<Updater::Core::Models::UpdaterEvent> events_;
};

// The services the main window's view models use, as a test provides them.
struct MainWindowServices {
    std::shared_ptr<Launcher::Zelm::Services::IWindowService> Window;
    std::shared_ptr<Launcher::Zelm::Services::IAuthService> Auth;
    std::shared_ptr<Launcher::Zelm::Services::IVersionService> Version;
    std::shared_ptr<Updater::Core::Services::IConfigurationService> Configuration;
    std::shared_ptr<Updater::Core::Services::IUpdaterService> Updater;
};

// Hands ServiceLocator a container of the given services and the main window's view models,
// transient. programFolder, when given, is read each time a settings form is made, so a test may
// set it after this call.
inline void InitializeServiceLocator(const MainWindowServices& given, const QString* programFolder = nullptr)
{
    using namespace Launcher::Zelm;
    using namespace Launcher::Zelm::ViewModels;
    using Services::IAuthService;
    using Services::IVersionService;
    using Services::IWindowService;
    using Updater::Core::Services::IConfigurationService;
    using Updater::Core::Services::IUpdaterService;

    Updater::Core::DependencyInjection::ServiceCollection services;
    services.AddSingleton<IWindowService>([given](auto&) { return given.Window; });
    services.AddSingleton<IAuthService>([given](auto&) { return given.Auth; });
    services.AddSingleton<IVersionService>([given](auto&) { return given.Version; });
    services.AddSingleton<IConfigurationService>([given](auto&) { return given.Configuration; });
    services.AddSingleton<IUpdaterService>([given](auto&) { return given.Updater; });

    services.AddTransient<MainWindowViewModel, MainWindowViewModel, IAuthService, IWindowService, IUpdaterService, IVersionService>();
    services.AddTransient<HeaderViewModel, HeaderViewModel, IWindowService>();
    services.AddTransient<NavigationViewModel>();
    services.AddTransient<Navigation::LinksGroupViewModel>();
    services.AddTransient<Navigation::SocialGroupViewModel>();
    services.AddTransient<Navigation::LanguageBlockViewModel, Navigation::LanguageBlockViewModel, IVersionService>();
    services.AddTransient<Navigation::UserBlockViewModel, Navigation::UserBlockViewModel, IAuthService>();
    services.AddTransient<ContentViewModel, ContentViewModel, IAuthService>();
    services.AddTransient<Content::AuthFormViewModel, Content::AuthFormViewModel, IAuthService, IWindowService>();
    services.AddTransient<Content::SettingsFormViewModel>([programFolder](auto& provider) {
        return std::make_shared<Content::SettingsFormViewModel>(provider.template GetRequiredService<IWindowService>(),
                                                                provider.template GetRequiredService<IVersionService>(),
                                                                programFolder ? *programFolder : QString());
    });
    services.AddTransient<FooterViewModel>([given](auto&) {
        // A client folder of each footer's own: a run takes the folder's lock, and test processes
        // run side by side.
        static std::vector<std::unique_ptr<TestSupport::TempDir>> folders;
        folders.push_back(std::make_unique<TestSupport::TempDir>());
        return std::make_shared<FooterViewModel>(given.Updater, given.Version,
                                                 FooterViewModel::Options{folders.back()->Path()});
    });
    services.AddTransient<Footer::FooterButtonsViewModel, Footer::FooterButtonsViewModel, IAuthService, IWindowService,
                          IConfigurationService, IVersionService>();
    ServiceLocator::Initialize(services.BuildServiceProvider());
}

class LauncherViewTest : public ::testing::Test {
protected:
    // Runs once for a test class, before its first SetUp(). It dereferences qApp, so the
    // QApplication has to exist by then.
    static void SetUpTestSuite() { Launcher::Zelm::Styles::StyleLoader::Load(*qApp); }

    void SetUp() override
    {
        auto configuration = std::make_shared<LauncherTests::StartupArgsConfigurationService>(Updater::Core::Models::StartupArgs{});
        InitializeServiceLocator({window, auth, version, configuration, std::make_shared<IdleUpdaterService>(configuration)},
                                 &programFolder);
    }

    void TearDown() override
    {
        // The window goes first, while the services its view models hold on to are still there.
        // Does nothing if the test never asked for a window.
        main_.reset();
        // Clears the global locator so that the next SetUp() can install its own container.
        Launcher::Zelm::ServiceLocator::Dispose();
    }

    // The main window, shown and exposed.
    Launcher::Zelm::Views::MainWindow& Main()
    {
        // Built on first use, so a test can still prepare the services after SetUp().
        if (!main_) {
            main_ = std::make_unique<Launcher::Zelm::Views::MainWindow>();
            main_->show();
            // Exposure matters because grabs and pointer events need a window that is really on
            // screen. EXPECT is used since ASSERT cannot leave a function that returns a value; a
            // failure is recorded and the test goes on.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
        }
        return *main_;
    }

    // The whole window as shown; coordinates are the window's.
    QImage Shot() { return Main().grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Where the widget lies in the window.
    QRect InWindow(const QWidget* widget) { return QRect(widget->mapTo(&Main(), QPoint(0, 0)), widget->size()); }

    // Returns once the pointer is registered over the widget. A failed wait ends only this helper,
    // not the test that called it.
    void Hover(QWidget* widget)
    {
        // From a corner first: a widget takes its hover state from a move into it.
        QTest::mouseMove(&Main(), QPoint(1, 1));
        // Aims at the centre, which keeps clear of the margins that some buttons include in their
        // widget.
        QTest::mouseMove(widget, widget->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->underMouse(); }));
    }

    // Parks the pointer in the window's corner, away from the widgets under test. It does not wait
    // for a repaint.
    void Unhover() { QTest::mouseMove(&Main(), QPoint(1, 1)); }

    std::shared_ptr<LauncherTests::RecordingWindowService> window = std::make_shared<LauncherTests::RecordingWindowService>();
    std::shared_ptr<LauncherTests::StubAuthService> auth = std::make_shared<LauncherTests::StubAuthService>();
    std::shared_ptr<MemoryVersionService> version = std::make_shared<MemoryVersionService>();
    // The settings form's program folder; empty for the test program's folder. Set before Main().
    QString programFolder;

private:
    // Empty until Main() is called. Declared after the services, so it would also be destroyed
    // before them if TearDown() had not already done so.
    std::unique_ptr<Launcher::Zelm::Views::MainWindow> main_;
};

} // namespace ViewTests
