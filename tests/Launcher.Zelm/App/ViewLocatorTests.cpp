/*
 * Checks how a widget is chosen for a view model. A table of exact view model types is consulted
 * first and its views come from the container; other view models go by a naming convention that
 * looks views up in a registry by full name; what fails on both routes, or throws on the way, ends
 * as a label with a "View not found" text. The fixture installs a container in the process-wide
 * ServiceLocator and removes it again, and one of the plain tests depends on that removal. The
 * Q_OBJECT classes are declared in a source file, which is why the generated moc file is included
 * at the end.
 */
#include "Launcher.Zelm/ServiceCollectionExtensions.h"
#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Services/Impl/WindowService.h"
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"
#include "Launcher.Zelm/ViewLocator.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"
#include "Launcher.Zelm/ViewModels/HeaderViewModel.h"
#include "Launcher.Zelm/ViewModels/MessageWindowViewModel.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"
#include "Launcher.Zelm/Views/FooterView.h"
#include "Launcher.Zelm/Views/ReactiveView.h"
#include "Launcher.Zelm/Views/ViewDeleter.h"
#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "../Services/InMemorySecureStore.h"

#include <QLabel>

#include <gtest/gtest.h>

// A view model outside the table whose view is found by the naming convention.
namespace Launcher::Zelm::ViewModels::Extra {
// Namespace and class name mirror those of the view below: ViewModels::Extra::BannerViewModel goes
// with Views::Extra::BannerView. Renaming one of the two without the other breaks the convention
// test.
class BannerViewModel : public ViewModelBase {
    Q_OBJECT
};
// A subclass of a listed view model: the table compares exact types, and no view carries its name.
class PlainHeaderViewModel : public HeaderViewModel {
    Q_OBJECT
public:
    using HeaderViewModel::HeaderViewModel;
};
} // namespace Launcher::Zelm::ViewModels::Extra

namespace Launcher::Zelm::Views::Extra {
// The typed base supplies the ViewModel() accessor through which the test sees what the locator
// assigned. Q_OBJECT is required for the qobject_cast to this class.
class BannerView : public ReactiveUserControl<ViewModels::Extra::BannerViewModel> {
    Q_OBJECT
};
} // namespace Launcher::Zelm::Views::Extra

// C++ cannot find a class by its name at run time, so the convention depends on this entry in the
// registry; without it the banner would get the not-found text.
LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::Extra::BannerView)

using namespace Launcher::Zelm;
using Updater::Core::DependencyInjection::ServiceCollection;
using Updater::Core::DependencyInjection::ServiceProvider;

namespace {

// Gives the text of a label, or a fixed placeholder for another kind of widget and for null, since
// qobject_cast returns null for both. That makes it usable in failure messages, where the kind of
// widget is unknown.
QString TextOf(const QWidget* view)
{
    const auto* text = qobject_cast<const QLabel*>(view);
    return text ? text->text() : QStringLiteral("<not a text block>");
}

// The application's container, with the session store in memory.
class ViewLocatorWithContainer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The real registrations go in first; the two below are added for types that are already
        // registered, and the tests count on the later one being used.
        ServiceCollectionExtensions::AddApplicationServices(services_);
        services_.AddSingleton<Updater::Core::Services::ISecureStore>([](ServiceProvider&) {
            return std::make_shared<LauncherTests::InMemorySecureStore>(Util::LauncherSerializerContext::Default());
        });
        // Replaces the footer view's registration with one that counts, so a test can tell a view
        // made by the container from one made by other means. The lambda captures the fixture,
        // which owns both the collection and the provider that use it.
        services_.AddTransient<Views::FooterView>([this](ServiceProvider&) {
            ++footerViewsFromContainer_;
            return Views::ViewDeleter::Create<Views::FooterView>();
        });
        provider_ = services_.BuildServiceProvider();
        // Views look up their own view models through the ServiceLocator, so setting provider_
        // alone would not be enough to construct them.
        ServiceLocator::Initialize(provider_);
    }
    // The locator is process-wide state: a provider left behind would fail the test that asserts
    // there is none.
    void TearDown() override { ServiceLocator::Dispose(); }

    ServiceCollection services_;
    std::shared_ptr<ServiceProvider> provider_;
    // Runs of the footer view factory. GoogleTest creates a new fixture object for each test, so
    // the count starts at 0.
    int footerViewsFromContainer_ = 0;
    ViewLocator locator_;
};

} // namespace

TEST(ViewLocator, MatchesViewModelsOnly)
{
    const ViewLocator locator;
    const ViewModels::MessageWindowViewModel message(QStringLiteral("text"));
    const ViewModels::Extra::BannerViewModel banner;
    const QObject plain;
    EXPECT_FALSE(locator.Match(nullptr));
    EXPECT_FALSE(locator.Match(&message)); // listed in the table, yet not a ViewModelBase
    EXPECT_FALSE(locator.Match(&plain));
    EXPECT_TRUE(locator.Match(&banner));
    // One entry for each of the 13 view and view model pairs the container registers.
    EXPECT_EQ(ViewLocator::Table().size(), 13u);
    // Entries are identified by the address of the class's meta-object, so a subclass does not
    // equal its base.
    EXPECT_EQ(ViewLocator::Table()[3].ViewModelType, &ViewModels::FooterViewModel::staticMetaObject);
}

TEST(ViewLocator, TheLaunchersViewsAreRegisteredUnderTheirFullNames)
{
    // Registry names use dots where C++ has "::". The check covers presence under the name and
    // creates no view.
    for (const char* name : {"Launcher.Zelm.Views.MainWindow", "Launcher.Zelm.Views.MessageWindow",
             "Launcher.Zelm.Views.HeaderView", "Launcher.Zelm.Views.FooterView",
             "Launcher.Zelm.Views.Footer.FooterButtonsView", "Launcher.Zelm.Views.NavigationView",
             "Launcher.Zelm.Views.Navigation.LinksGroupView", "Launcher.Zelm.Views.Navigation.SocialGroupView",
             "Launcher.Zelm.Views.Navigation.LanguageBlockView", "Launcher.Zelm.Views.Navigation.UserBlockView",
             "Launcher.Zelm.Views.ContentView", "Launcher.Zelm.Views.Content.AuthFormView",
             "Launcher.Zelm.Views.Content.SettingsFormView"})
        EXPECT_TRUE(Launcher::Zelm::Views::ViewTypeRegistry::Find(QString::fromLatin1(name)).has_value()) << name;
}

TEST(ViewLocator, NullGivesTheNotFoundText)
{
    const auto view = ViewLocator().Build(nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(TextOf(view.get()), QStringLiteral("View not found: ViewModel is null"));
    EXPECT_EQ(qobject_cast<QLabel*>(view.get())->alignment(), Qt::AlignCenter);
}

TEST(ViewLocator, AFailingViewConstructionBecomesTheNotFoundText)
{
    // Without a container the header view cannot resolve its own view model.
    ASSERT_EQ(ServiceLocator::Provider(), nullptr);
    // The window service is passed in by hand, so the view model itself needs no container and the
    // failure can come from the view alone.
    auto data = std::make_shared<ViewModels::HeaderViewModel>(std::make_shared<Services::Impl::WindowService>());
    const auto view = ViewLocator().Build(data);
    // The exception does not leave Build. Its message is appended to the prefix and the view
    // model's unqualified class name.
    EXPECT_EQ(TextOf(view.get()),
              QStringLiteral("View not found: Error creating view for HeaderViewModel: ServiceLocator не "
                             "инициализирован. Вызовите Initialize() перед использованием."));
}

TEST_F(ViewLocatorWithContainer, ATableEntryComesFromTheContainerWithTheGivenViewModel)
{
    // The view model is transient, so one that the view resolved for itself would be a different
    // object and the pointer comparison below would fail.
    auto footer = provider_->GetRequiredService<ViewModels::FooterViewModel>();
    const auto view = locator_.Build(footer);
    auto* footerView = qobject_cast<Views::FooterView*>(view.get());
    ASSERT_NE(footerView, nullptr) << TextOf(view.get()).toStdString();
    EXPECT_EQ(footerView->ViewModel(), footer); // the same object, not the view's own
    // Exactly one run: 0 would mean the view bypassed the container, 2 that a view was built in
    // vain.
    EXPECT_EQ(footerViewsFromContainer_, 1);
}

TEST_F(ViewLocatorWithContainer, OutsideTheTableTheConventionDecides)
{
    auto banner = std::make_shared<ViewModels::Extra::BannerViewModel>();
    const auto view = locator_.Build(banner);
    auto* bannerView = qobject_cast<Views::Extra::BannerView*>(view.get());
    ASSERT_NE(bannerView, nullptr) << TextOf(view.get()).toStdString();
    EXPECT_EQ(bannerView->ViewModel(), banner);

    // Its base class is in the table, but the exact comparison passes over it, and the convention
    // then finds no registered view for the name PlainHeaderViewModel.
    auto plain = std::make_shared<ViewModels::Extra::PlainHeaderViewModel>(
        provider_->GetRequiredService<Services::IWindowService>());
    EXPECT_EQ(TextOf(locator_.Build(plain).get()), QStringLiteral("View not found: No view found for PlainHeaderViewModel"));
    // The convention step reports a miss as null; turning that into a label is left to Build.
    EXPECT_EQ(ViewLocator::CreateViewByConvention(plain), nullptr);
}

#include "ViewLocatorTests.moc"
