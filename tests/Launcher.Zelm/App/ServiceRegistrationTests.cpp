/*
 * Checks the container that AddApplicationServices fills, from the list of registrations to the
 * objects it hands out. The first test compares the list itself, position by position. The second
 * saves a session through one provider and reads it back through another, with only a temporary
 * home folder in common. The third resolves windows, a view model and a service to see which come
 * new, which are shared and which cannot be built. Each test fills a ServiceCollection of its own.
 */
#include "Launcher.Zelm/ServiceCollectionExtensions.h"
#include "Launcher.Zelm/Services/IAuthService.h"
#include "Launcher.Zelm/Services/IVersionService.h"
#include "Launcher.Zelm/Services/IWindowService.h"
#include "Launcher.Zelm/ViewModels/Content/AuthFormViewModel.h"
#include "Launcher.Zelm/ViewModels/Content/SettingsFormViewModel.h"
#include "Launcher.Zelm/ViewModels/ContentViewModel.h"
#include "Launcher.Zelm/ViewModels/Footer/FooterButtonsViewModel.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"
#include "Launcher.Zelm/ViewModels/HeaderViewModel.h"
#include "Launcher.Zelm/ViewModels/MainWindowViewModel.h"
#include "Launcher.Zelm/ViewModels/MessageWindowViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/LanguageBlockViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/LinksGroupViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/SocialGroupViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/UserBlockViewModel.h"
#include "Launcher.Zelm/ViewModels/NavigationViewModel.h"
#include "Launcher.Zelm/Views/Content/AuthFormView.h"
#include "Launcher.Zelm/Views/Content/SettingsFormView.h"
#include "Launcher.Zelm/Views/ContentView.h"
#include "Launcher.Zelm/Views/Footer/FooterButtonsView.h"
#include "Launcher.Zelm/Views/FooterView.h"
#include "Launcher.Zelm/Views/HeaderView.h"
#include "Launcher.Zelm/Views/MainWindow.h"
#include "Launcher.Zelm/Views/MessageWindow.h"
#include "Launcher.Zelm/Views/Navigation/LanguageBlockView.h"
#include "Launcher.Zelm/Views/Navigation/LinksGroupView.h"
#include "Launcher.Zelm/Views/Navigation/SocialGroupView.h"
#include "Launcher.Zelm/Views/Navigation/UserBlockView.h"
#include "Launcher.Zelm/Views/NavigationView.h"
#include "Launcher.Zelm/Views/ViewDeleter.h"
#include "Launcher.Zelm/Models/User.h"
#include "Support/Deadline.h"
#include "Support/TempDir.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/LoggerFactory.h"
#include "Updater.Core/Logging/LoggerProvider.h"
#include "Updater.Core/Services/IConfigurationService.h"
#include "Updater.Core/Services/ISecureStore.h"
#include "Updater.Core/Services/IUpdaterService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <typeindex>
#include <vector>

using namespace Launcher::Zelm;
namespace VM = Launcher::Zelm::ViewModels;
namespace V = Launcher::Zelm::Views;
using Updater::Core::DependencyInjection::ServiceCollection;
using Updater::Core::DependencyInjection::ServiceLifetime;
using Updater::Core::Common::Tasks;
namespace fs = std::filesystem;

TEST(ApplicationServices, ThirtyFourRegistrationsInOrderWithTheirLifetimes)
{
    ServiceCollection services;
    // Compared by address: the call gives back the very collection it was given, so further calls
    // can be chained to it.
    EXPECT_EQ(&ServiceCollectionExtensions::AddApplicationServices(services), &services);

    // The order is part of the check: 8 services, then 13 view models, then 13 views, 34 in all.
    // The views do not follow the order of the view models, as ContentView stands before
    // NavigationView here. A new registration needs its row at the same position.
    const std::vector<std::type_index> expected{
        typeid(Updater::Core::Logging::LoggerProvider), typeid(Updater::Core::Logging::LoggerFactory),
        typeid(Updater::Core::Services::IConfigurationService), typeid(Updater::Core::Services::IUpdaterService),
        typeid(Services::IWindowService), typeid(Services::IAuthService), typeid(Services::IVersionService),
        typeid(Updater::Core::Services::ISecureStore),
        typeid(VM::MainWindowViewModel), typeid(VM::MessageWindowViewModel), typeid(VM::HeaderViewModel), typeid(VM::FooterViewModel),
        typeid(VM::Footer::FooterButtonsViewModel), typeid(VM::NavigationViewModel), typeid(VM::Navigation::LinksGroupViewModel),
        typeid(VM::Navigation::SocialGroupViewModel), typeid(VM::Navigation::LanguageBlockViewModel),
        typeid(VM::Navigation::UserBlockViewModel), typeid(VM::ContentViewModel), typeid(VM::Content::AuthFormViewModel),
        typeid(VM::Content::SettingsFormViewModel),
        typeid(V::MainWindow), typeid(V::MessageWindow), typeid(V::HeaderView), typeid(V::FooterView),
        typeid(V::Footer::FooterButtonsView), typeid(V::ContentView), typeid(V::Content::AuthFormView),
        typeid(V::Content::SettingsFormView), typeid(V::NavigationView), typeid(V::Navigation::LinksGroupView),
        typeid(V::Navigation::SocialGroupView), typeid(V::Navigation::LanguageBlockView), typeid(V::Navigation::UserBlockView)};

    const auto& descriptors = services.Descriptors();
    // ASSERT, because the loop indexes the descriptors by the expected size and would run past the
    // end of a shorter list.
    ASSERT_EQ(descriptors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The trace counts from 1 while the index counts from 0. Index 7, the secure store, is
        // traced as 8 and is the last singleton; index 8, MainWindowViewModel, is traced as 9 and
        // is the first transient.
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(descriptors[i].ServiceType, expected[i]) << descriptors[i].ServiceType.name();
        EXPECT_EQ(descriptors[i].Lifetime, i < 8 ? ServiceLifetime::Singleton : ServiceLifetime::Transient);
    }
}

// The store row: the data-protection variant, Documents/"Morvane" of the user's home, and the
// launcher's serializer context (a session, which only that context knows, is saved and read back).
TEST(ApplicationServices, TheSecureStoreKeepsTheSessionInDocumentsMorvaneWithTheLaunchersContext)
{
    EXPECT_EQ(ServiceCollectionExtensions::SecureStoreVariant, Updater::Core::Extensions::SecureStoreType::Windows);

    TestSupport::TempDir home;
    // The container of a launcher run in that home.
    auto applicationServices = [&] {
        // The home is swapped only around the registration and put back before the provider is
        // built. The store is resolved later, under the real HOME, yet its file is expected in the
        // temporary one, so the folder has to be settled while the services are added.
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
        // On Linux the Documents folder can be redirected by a file in the config folder. Pointing
        // that at the empty temporary home keeps the user's own setting out and leaves the
        // default, "Documents" below HOME.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
        ServiceCollection services;
        ServiceCollectionExtensions::AddApplicationServices(services);
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        return services.BuildServiceProvider();
    };
    const fs::path folder = home / "Documents" / "Morvane";

    auto provider = applicationServices();
    const auto store = provider->GetRequiredService<Updater::Core::Services::ISecureStore>();
    Models::User user;
    user.Id = 42;
    // A name outside ASCII also shows that the text survives the way to the file and back.
    user.Name = "Игрок";
    // Await returns once the save is done, so the file can be checked on the next line.
    TestSupport::Await(store->SetAsync("CurrentUser", user));
    EXPECT_TRUE(fs::is_regular_file(folder / "credentials.dat"));
    // The first container is shut down before the second one opens the same folder, as between two
    // runs of the launcher.
    provider->Dispose();

    // The next run's store knows only the file.
    auto next = applicationServices();
    const auto reader = next->GetRequiredService<Updater::Core::Services::ISecureStore>();
    // Another store object, so the session read below cannot come from the first one's memory.
    EXPECT_NE(reader, store);
    const std::optional<Models::User> read = TestSupport::Await(reader->GetAsync<Models::User>("CurrentUser"));
    // ASSERT, since the value is dereferenced next; a session that was not found would be an empty
    // optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Id, 42);
    EXPECT_EQ(read->Name, std::optional<std::string>("Игрок"));
    next->Dispose();
}

TEST(ApplicationServices, ViewsComeNewForTheCallerAndTheMessageViewModelCannotBeBuilt)
{
    ServiceCollection services;
    ServiceCollectionExtensions::AddApplicationServices(services);
    auto provider = services.BuildServiceProvider();

    // Registered as transient, so each request makes a new window.
    auto first = provider->GetRequiredService<V::MessageWindow>();
    auto second = provider->GetRequiredService<V::MessageWindow>();
    EXPECT_NE(first, second);
    // Release takes the window away from the shared pointer's deleter, and the unique pointer
    // becomes its owner. This has to happen before the reset below, which would otherwise delete
    // the window while it is still in use. The second window is not released and goes with its
    // shared pointer.
    std::unique_ptr<QWidget> owned(V::ViewDeleter::Release(first));
    EXPECT_EQ(owned.get(), first.get());
    first.reset(); // released: the shared pointer no longer deletes it
    // Reads the window after the reset, so it must still be alive, and as a window in its own
    // right, not a child widget.
    EXPECT_TRUE(owned->isWindow());

    // The type is in the list all the same, at position 10 of the first test, so the failure shows
    // only when it is requested.
    EXPECT_THROW(provider->GetRequiredService<VM::MessageWindowViewModel>(), Updater::Core::Common::InvalidOperationException);
    // The counterpart to the windows above: a singleton, so a second request gives the same
    // object.
    auto window = provider->GetRequiredService<Services::IWindowService>();
    EXPECT_EQ(window, provider->GetRequiredService<Services::IWindowService>());
    provider->Dispose();
}
