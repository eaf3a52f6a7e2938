// Runs the footer's play button the way the launcher does, for tests that need the real end of the
// process: signs in at the given web API, makes the client current, presses play and lets the
// view model end the process. Exit codes other than the game start's 0: 10 sign-in failed,
// 11 the play attempt failed (the message shown is printed), 12 an error escaped the command.
//
//   FooterPlayHost <web API base URL> <client folder> <game file name>

#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/Reactive/DefaultExceptionHandler.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"
#include "Launcher.Zelm/Services/Impl/AuthService.h"
#include "Launcher.Zelm/Services/Impl/VersionService.h"
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"
#include "Launcher.Zelm/ViewModels/Footer/FooterButtonsViewModel.h"

#include "../Services/InMemorySecureStore.h"
#include "../ViewModels/RecordingWindowService.h"
#include "../ViewModels/StartupArgsConfigurationService.h"

#include "Support/EventLoop.h"

#include "Updater.Core/Common/Tasks.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

using namespace Launcher::Zelm;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: FooterPlayHost <api base url> <client folder> <file name>\n");
        return 2;
    }
    Reactive::DefaultExceptionHandler::Set([](std::exception_ptr) { std::_Exit(12); });

    auto store = std::make_shared<LauncherTests::InMemorySecureStore>(Util::LauncherSerializerContext::Default());
    auto auth = std::make_shared<Services::Impl::AuthService>(store, argv[1]);
    if (Updater::Core::Common::Tasks::Await(auth->LoginAsync("player@example.com", "s3cret-Pa55w0rd")) !=
        Enums::AuthentificationResultType::Success)
        return 10;

    auto window = std::make_shared<LauncherTests::RecordingWindowService>();
    ViewModels::Footer::FooterButtonsViewModel footer(auth, window,
        std::make_shared<LauncherTests::StartupArgsConfigurationService>(
            Updater::Core::Models::StartupArgs{argv[2], std::string(argv[3]), std::nullopt}),
        std::make_shared<Services::Impl::VersionService>(std::filesystem::path(argv[2])));

    auto& bus = Reactive::MessageBus::Current();
    bus.SendMessage(Messages::UpdaterInitializedMessage{true, 1, 1, 1});
    bus.SendMessage(Messages::BusyStateMessage{false});
    TestSupport::WaitUntil([&] { return footer.PlayCommand()->CanExecute(); });

    footer.PlayCommand()->Execute();
    TestSupport::WaitUntil([&] { return !footer.PlayCommand()->IsExecuting(); });
    for (const std::string& message : window->Messages)
        std::printf("%s\n", message.c_str());
    return 11;
}
