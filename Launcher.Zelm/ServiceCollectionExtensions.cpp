#include "Launcher.Zelm/ServiceCollectionExtensions.h"

#include "Launcher.Zelm/Services/Impl/AuthService.h"
#include "Launcher.Zelm/Services/Impl/VersionService.h"
#include "Launcher.Zelm/Services/Impl/WindowService.h"
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"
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
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Extensions/ServiceCollectionExtensions.h"
#include "Updater.Core/Logging/LoggerFactory.h"
#include "Updater.Core/Logging/LoggerProvider.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"
#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include <QDir>
#include <QStandardPaths>

#include <filesystem>

namespace Launcher::Zelm {

using Updater::Core::DependencyInjection::ServiceCollection;
using Updater::Core::DependencyInjection::ServiceProvider;
namespace CoreServices = Updater::Core::Services;

namespace {

// Each resolve calls ViewDeleter::Create, so a view is made there and not by the container's
// default construction. The shared pointer it returns is handed on unchanged.
template <class TView>
void AddView(ServiceCollection& services)
{
    services.AddTransient<TView>([](ServiceProvider&) { return Views::ViewDeleter::Create<TView>(); });
}


} // namespace

// Qt returns an empty string when it cannot determine the Documents folder. The result is then the
// bare relative name, which is resolved against the working directory. Otherwise a folder such as
// C:/Users/me/Documents gives C:/Users/me/Documents/Morvane.
QString ServiceCollectionExtensions::SecureStoreDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QStringLiteral("Morvane") : QDir(documents).filePath(QStringLiteral("Morvane"));
}

ServiceCollection& ServiceCollectionExtensions::AddApplicationServices(ServiceCollection& services)
{
    namespace VM = ViewModels;
    namespace V = Views;

    // Logging: the provider over the process-wide logger, and the container's own logger factory
    // (it would replace the process-wide logger with one writing "launcher_errors.log"; nothing
    // resolves it).
    services.AddSingleton<Updater::Core::Logging::LoggerProvider>();
    services.AddSingleton<Updater::Core::Logging::LoggerFactory>([](ServiceProvider&) {
        Updater::Core::Logging::LoggerOptions options;
        options.MinimumLevel = Updater::Core::Logging::LogLevel::Error;
        options.FilePath = "launcher_errors.log";
        return std::make_shared<Updater::Core::Logging::LoggerFactory>(options);
    });

    services.AddSingleton<CoreServices::IConfigurationService, CoreServices::Implementations::ConfigurationService>();
    services.AddSingleton<CoreServices::IUpdaterService, CoreServices::Implementations::UpdaterService,
                          CoreServices::IConfigurationService>();
    services.AddSingleton<Services::IWindowService, Services::Impl::WindowService>();
    services.AddSingleton<Services::IAuthService>([](ServiceProvider& provider) {
        return std::make_shared<Services::Impl::AuthService>(provider.GetRequiredService<CoreServices::ISecureStore>());
    });
    services.AddSingleton<Services::IVersionService, Services::Impl::VersionService>();
    Updater::Core::Extensions::ServiceCollectionExtensions::AddSecureStore(
        services, Util::LauncherSerializerContext::Default(), SecureStoreVariant,
        Updater::Core::Platform::Utf8::ToPath(SecureStoreDirectory().toStdString()));

    services.AddTransient<VM::MainWindowViewModel, VM::MainWindowViewModel, Services::IAuthService, Services::IWindowService,
                          CoreServices::IUpdaterService, Services::IVersionService>();
    // Built by the window service with its message and close action; the container cannot.
    services.AddTransient<VM::MessageWindowViewModel>([](ServiceProvider&) -> std::shared_ptr<VM::MessageWindowViewModel> {
        throw Updater::Core::Common::InvalidOperationException(
            "MessageWindowViewModel is built with its message and close action, not by the container.");
    });
    services.AddTransient<VM::HeaderViewModel, VM::HeaderViewModel, Services::IWindowService>();
    services.AddTransient<VM::FooterViewModel, VM::FooterViewModel, CoreServices::IUpdaterService, Services::IVersionService>();
    services.AddTransient<VM::Footer::FooterButtonsViewModel, VM::Footer::FooterButtonsViewModel, Services::IAuthService,
                          Services::IWindowService, CoreServices::IConfigurationService, Services::IVersionService>();
    services.AddTransient<VM::NavigationViewModel>();
    services.AddTransient<VM::Navigation::LinksGroupViewModel>();
    services.AddTransient<VM::Navigation::SocialGroupViewModel>();
    services.AddTransient<VM::Navigation::LanguageBlockViewModel, VM::Navigation::LanguageBlockViewModel,
                          Services::IVersionService>();
    services.AddTransient<VM::Navigation::UserBlockViewModel, VM::Navigation::UserBlockViewModel, Services::IAuthService>();
    services.AddTransient<VM::ContentViewModel, VM::ContentViewModel, Services::IAuthService>();
    services.AddTransient<VM::Content::AuthFormViewModel, VM::Content::AuthFormViewModel, Services::IAuthService,
                          Services::IWindowService>();
    services.AddTransient<VM::Content::SettingsFormViewModel, VM::Content::SettingsFormViewModel, Services::IWindowService,
                          Services::IVersionService>();

    AddView<V::MainWindow>(services);
    AddView<V::MessageWindow>(services);
    AddView<V::HeaderView>(services);
    AddView<V::FooterView>(services);
    AddView<V::Footer::FooterButtonsView>(services);
    AddView<V::ContentView>(services);
    AddView<V::Content::AuthFormView>(services);
    AddView<V::Content::SettingsFormView>(services);
    AddView<V::NavigationView>(services);
    AddView<V::Navigation::LinksGroupView>(services);
    AddView<V::Navigation::SocialGroupView>(services);
    AddView<V::Navigation::LanguageBlockView>(services);
    AddView<V::Navigation::UserBlockView>(services);
    return services;
}

} // namespace Launcher::Zelm
