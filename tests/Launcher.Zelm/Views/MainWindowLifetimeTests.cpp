// The main window closed while an update and the other view models' tasks still run: the tasks
// end after every view model is gone, and nothing of theirs runs any more (with Qt's assertions
// on, a continuation bound to a destroyed view model ends the program).

#include "LauncherViewFixture.h"
#include "Launcher.Zelm/Views/Content/SettingsFormView.h"
#include "Launcher.Zelm/Views/Footer/FooterButtonsView.h"
#include "Launcher.Zelm/Views/FooterView.h"
#include "Launcher.Zelm/Views/Navigation/LanguageBlockView.h"
#include "Launcher.Zelm/Views/Navigation/UserBlockView.h"

#include "Launcher.Zelm/ViewModels/UpdateRoadFakes.h"
#include "Support/EventLoop.h"
#include "Support/LogCapture.h"


#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace Launcher::Zelm;
using Updater::Core::Common::IOException;

// Tasks that stay open until the test ends them all with one error.
class OpenTasks {
public:
    template <class T>
    QFuture<T> Open()
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        fails_.push_back([promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        });
        return promise->future();
    }

    std::size_t Count() const { return fails_.size(); }

    void FailAll(const std::exception_ptr& error)
    {
        for (auto& fail : fails_)
            fail(error);
        fails_.clear();
    }

private:
    std::vector<std::function<void(std::exception_ptr)>> fails_;
};

class OpenAuthService final : public Services::IAuthService {
public:
    explicit OpenAuthService(OpenTasks& tasks) : tasks_(tasks) {}
    std::shared_ptr<const Models::User> CurrentUser() const override { return LauncherTests::StubAuthService::Player(); }
    QFuture<void> InitAsync() override { return Updater::Core::Common::Tasks::CompletedTask(); }
    QFuture<Enums::AuthentificationResultType> LoginAsync(std::string, std::string) override
    {
        return tasks_.Open<Enums::AuthentificationResultType>();
    }
    QFuture<Enums::CheckSessionResultType> CheckSessionAsync() override { return tasks_.Open<Enums::CheckSessionResultType>(); }
    QFuture<Models::TokenResult> GetTokenAsync() override { return tasks_.Open<Models::TokenResult>(); }
    QFuture<void> LogoutAsync() override { return tasks_.Open<void>(); }

private:
    OpenTasks& tasks_;
};

class OpenVersionService final : public Services::IVersionService {
public:
    explicit OpenVersionService(OpenTasks& tasks) : tasks_(tasks) {}
    std::optional<std::int32_t> CurrentVersion() const override { return 3; }
    std::optional<Enums::Languages> LauncherLanguage() const override { return Enums::Languages::Ru; }
    void SetLauncherLanguage(std::optional<Enums::Languages>) override {}
    std::optional<Enums::Languages> ClientLanguage() const override { return Enums::Languages::Ru; }
    void SetClientLanguage(std::optional<Enums::Languages>) override {}
    QFuture<void> InitAsync() override { return Updater::Core::Common::Tasks::CompletedTask(); }
    QFuture<void> SaveSettings() override { return tasks_.Open<void>(); }
    QFuture<void> SaveCurrentVersion(std::int32_t) override { return tasks_.Open<void>(); }
    QFuture<void> EnsureClientLanguage() override { return tasks_.Open<void>(); }

private:
    OpenTasks& tasks_;
};

class MainWindowLifetimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Styles::StyleLoader::Load(*qApp); }

    void SetUp() override
    {
        configuration->SetServerVersion(3);
        ViewTests::InitializeServiceLocator({window, auth, versions, configuration, updater});
    }

    void TearDown() override { ServiceLocator::Dispose(); }

    OpenTasks tasks;
    std::shared_ptr<LauncherTests::RecordingWindowService> window = std::make_shared<LauncherTests::RecordingWindowService>();
    std::shared_ptr<OpenAuthService> auth = std::make_shared<OpenAuthService>(tasks);
    std::shared_ptr<OpenVersionService> versions = std::make_shared<OpenVersionService>(tasks);
    std::shared_ptr<UpdateRoadTests::FakeConfiguration> configuration = std::make_shared<UpdateRoadTests::FakeConfiguration>();
    std::shared_ptr<UpdateRoadTests::FakeUpdater> updater = std::make_shared<UpdateRoadTests::FakeUpdater>(configuration);
};

TEST_F(MainWindowLifetimeTest, TasksThatEndAfterTheWindowClosedReachNoViewModel)
{
    auto main = std::make_unique<Views::MainWindow>();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));

    // The activation checks the session (left open) and initialises the updater: client and server
    // are both at 3, so the start-up check runs; a full check asked for meanwhile is refused at once
    // (the start-up check holds the client folder's lock).
    TestSupport::WaitUntil([&] { return updater->Calls().size() == 1; });
    auto* footer = main->findChild<Views::FooterView*>()->ViewModel().get();
    updater->Publish(Updater::Core::Models::UpdaterEventType::PipelineStart, Updater::Core::Models::PipelineType::Check, 100);
    TestSupport::DrainEvents();
    ASSERT_EQ(footer->PipelineState(), Enums::PipelineState::Checking);
    (void)footer->ExecuteFullCheck();

    auto* buttons = main->findChild<Views::Footer::FooterButtonsView*>()->ViewModel().get();
    auto* language = main->findChild<Views::Navigation::LanguageBlockView*>()->ViewModel().get();
    auto* user = main->findChild<Views::Navigation::UserBlockView*>()->ViewModel().get();
    auto* settings = main->findChild<Views::Content::SettingsFormView*>()->ViewModel().get();
    (void)buttons->OnPlayClicked(); // the command waits for the update; its operation does not
    ASSERT_TRUE(language->ChangeLanguageCommand()->ExecuteFromView());
    ASSERT_TRUE(settings->SwitchLanguageCommand()->ExecuteFromView());
    ASSERT_TRUE(user->LogoutCommand()->ExecuteFromView());
    // The session check, the token, two saves of the settings and the logout.
    ASSERT_EQ(tasks.Count(), 5U);

    const std::vector<QPointer<QObject>> viewModels{main->ViewModel().get(), footer, buttons, language, user, settings};
    main.reset();
    TestSupport::DrainEvents();
    for (const auto& viewModel : viewModels)
        ASSERT_TRUE(viewModel.isNull()) << "a view model outlived the main window";

    TestSupport::LogCapture log;
    ASSERT_EQ(updater->Calls().size(), 1U);
    updater->Finish();
    tasks.FailAll(std::make_exception_ptr(IOException("disk gone")));
    TestSupport::DrainEvents();
    TestSupport::DrainEvents();

    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Lines());
    EXPECT_TRUE(window->Messages.empty());
}

} // namespace
