/*
 * Runs the commands of the user block, the header and the link groups and compares what reaches
 * the sign-in double, the window double, the message bus and a replacement for the browser. Opened
 * links are caught by registering a QObject as Qt's handler for their URL schemes. That
 * registration holds for the whole process, so a test that makes it also takes it back before its
 * recorder is destroyed. Qt finds the handler's slot by name, which is why the recorder is a moc
 * class and the generated .moc file is included at the end.
 */
#include "Launcher.Zelm/ViewModels/HeaderViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/LinkSettings.h"
#include "Launcher.Zelm/ViewModels/Navigation/LinksGroupViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/SocialGroupViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/UserBlockViewModel.h"
#include "Launcher.Zelm/ViewModels/NavigationViewModel.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include "RecordingWindowService.h"
#include "StubAuthService.h"
#include "ViewModelTestSupport.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Support/LogCapture.h"

#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Launcher::Zelm;
using namespace Launcher::Zelm::Messages;
using namespace LauncherTests;
using ViewModels::Navigation::LinkSettings;
using ViewModels::Navigation::UserBlockViewModel;
using Lines = std::vector<std::string>;

namespace {

// Receives the links the view models open instead of the browser.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    std::vector<std::string> Urls;

public slots:
    // The name of this slot is passed to setUrlHandler as a string, so renaming it would compile
    // and then fail at run time.
    void Open(const QUrl& url) { Urls.push_back(url.toString().toStdString()); }
};

// ---- user block ----------------------------------------------------------------------------------

TEST(UserBlockViewModelTest, ShowsTheUserAtConstructionAndFollowsTheAuthMessage)
{
    auto auth = std::make_shared<StubAuthService>();
    {
        // With nobody signed in, the texts are placeholders and only the sign-in command can run.
        // The second block below shows the reverse.
        UserBlockViewModel vm(auth);
        EXPECT_EQ(vm.UserName(), "Не авторизован");
        EXPECT_EQ(vm.UserEmail(), "Войдите чтобы играть");
        EXPECT_TRUE(vm.IsLoginVisible());
        EXPECT_TRUE(vm.LoginCommand()->CanExecute());
        EXPECT_FALSE(vm.LogoutCommand()->CanExecute());
    }

    // The user is set before the view model is built and no message is sent, so the name and
    // e-mail can only have been read by the constructor.
    auth->SetUser(StubAuthService::Player("Игрок", "Player@Example.com"));
    UserBlockViewModel vm(auth);
    EXPECT_EQ(vm.UserName(), "Игрок");
    EXPECT_EQ(vm.UserEmail(), "Player@Example.com");
    EXPECT_FALSE(vm.IsLoginVisible());
    EXPECT_FALSE(vm.LoginCommand()->CanExecute());
    EXPECT_TRUE(vm.LogoutCommand()->CanExecute());

    // A user without name or e-mail: the placeholders.
    auth->SetUser(StubAuthService::Player(std::nullopt, std::nullopt));
    Deliver(AuthStateChangedMessage{});
    EXPECT_EQ(vm.UserName(), "Не авторизован");
    EXPECT_EQ(vm.UserEmail(), "Войдите чтобы играть");
    // The placeholders do not mean signed out: the sign-in button depends on there being a user,
    // not on the user having a name.
    EXPECT_FALSE(vm.IsLoginVisible());

    // Created after the message delivered above, so that one is not recorded and the only
    // AuthStateChanged comes from signing out.
    BusRecorder bus;
    Click(*vm.LogoutCommand());
    // Lets the pending events run, so the user block has taken in the sign-out before its state is
    // checked.
    TestSupport::DrainEvents();
    EXPECT_EQ(bus.Names(), Lines{"AuthStateChanged"});
    EXPECT_EQ(auth->CurrentUser(), nullptr);
    EXPECT_TRUE(vm.IsLoginVisible());

    bus.Clear();
    Click(*vm.LoginCommand());
    EXPECT_EQ(bus.Names(), Lines{"OpenAuthForm"});
}

TEST(UserBlockViewModelTest, WithoutAnAuthServiceTheSignOutFails)
{
    // Passing a null service is refused, whereas the constructor without arguments accepts having
    // none and fails only when signing out.
    EXPECT_EQ(ParamNameOf([] { UserBlockViewModel vm(nullptr); }), "authService");

    UserBlockViewModel vm;
    // The sign-out command can run only while the sign-in button is hidden. Without a service
    // there is no user to hide it, so the test does so by hand.
    vm.SetIsLoginVisible(false);
    EXPECT_EQ(EscapedErrorOf(*vm.LogoutCommand()),
              "AuthService is not initialized. Please provide an instance through the constructor.");
}

// ---- header --------------------------------------------------------------------------------------

TEST(HeaderViewModelTest, TheTitleAndTheWindowOperations)
{
    EXPECT_EQ(ParamNameOf([] { ViewModels::HeaderViewModel vm(nullptr); }), "windowService");

    auto window = std::make_shared<RecordingWindowService>();
    ViewModels::HeaderViewModel vm(window);
    EXPECT_EQ(vm.Title(), "MORVANE LAUNCHER");
    Click(*vm.MinimizeCommand());
    // This command needs the pointer position as its argument, so it is executed directly instead
    // of through Click. Waiting for its end keeps the recorded calls in order: the drag is noted
    // before Close is clicked.
    vm.BeginMoveDragCommand()->Execute(Models::PointerPressedArgs{QPointF(12.5, 40)});
    WaitForEnd(*vm.BeginMoveDragCommand());
    Click(*vm.CloseCommand());
    EXPECT_EQ(window->Calls, (Lines{"Minimize", "BeginMoveDrag", "Close"}));
    // An assertion that ends the test, because the next line indexes the vector.
    ASSERT_EQ(window->DragArgs.size(), 1U);
    EXPECT_EQ(window->DragArgs[0].GlobalPosition, QPointF(12.5, 40));
    EXPECT_TRUE(vm.BeginMoveDragCommand()->CanExecute());
}

// ---- links ---------------------------------------------------------------------------------------

TEST(LinkViewModelsTest, EachCommandOpensItsLink)
{
    UrlRecorder recorder;
    // Both schemes are caught, since the link settings may use either.
    QDesktopServices::setUrlHandler("https", &recorder, "Open");
    QDesktopServices::setUrlHandler("http", &recorder, "Open");
    ViewModels::NavigationViewModel navigation;
    ViewModels::Navigation::LinksGroupViewModel links;
    ViewModels::Navigation::SocialGroupViewModel social;
    // The order of the commands is the order of the expected links below, because the recorder
    // keeps the links as they come.
    for (auto* command : {links.OpenWebsiteCommand(), links.OpenAccountCommand(), links.OpenShopCommand(),
                          links.OpenWikiCommand(), social.OpenVkCommand(), social.OpenTelegramCommand(),
                          social.OpenDiscordCommand()})
        Click(*command);
    // Taken back while the recorder still lives; it is a local object, and later tests must not
    // have their links sent to it.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");

    // The recorded text has been through QUrl and back, so a link setting must be written in the
    // form QUrl prints to be found equal.
    const Lines expected{LinkSettings::WebsiteUrl().toStdString(), LinkSettings::AccountUrl().toStdString(),
                         LinkSettings::ShopUrl().toStdString(), LinkSettings::WikiUrl().toStdString(),
                         LinkSettings::VkUrl().toStdString(), LinkSettings::TelegramUrl().toStdString(),
                         LinkSettings::DiscordUrl().toStdString()};
    EXPECT_EQ(recorder.Urls, expected);
}

// An empty or malformed link opens nothing and says nothing: no handler of any scheme is called, the
// platform is not asked (it would warn, having no GUI application here), no line is logged. A
// good link beside them shows that the recorder sees what is opened.
TEST(LinkViewModelsTest, OpenWebsiteOpensOnlyAValidAbsoluteLinkAndNeverSpeaks)
{
    struct Case {
        const char* Link;
        bool Opened;
    };
    // The second link is invalid for its unclosed bracket. "not a link" parses as a relative path,
    // and "//host/path" has a host but no scheme, so it is relative as well.
    const Case cases[] = {{"", false}, {"http://[::1", false}, {"not a link", false}, {"//host/path", false},
                          {"https://example.test/page", true}};
    // Static because a Qt message handler is a plain function pointer: the lambda below cannot
    // capture a local variable.
    static QStringList qtMessages;
    UrlRecorder recorder;
    // Qt chooses the handler by the scheme of the URL, so the empty scheme is there to catch a
    // relative link that is passed on after all.
    const QStringList schemes{QString(), QStringLiteral("http"), QStringLiteral("https")};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { qtMessages << text; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Link);
        recorder.Urls.clear();
        qtMessages.clear();
        TestSupport::LogCapture log;
        ViewModels::ViewModelBase::OpenWebsite(QString::fromUtf8(c.Link));
        EXPECT_EQ(recorder.Urls, c.Opened ? Lines{c.Link} : Lines{});
        EXPECT_TRUE(qtMessages.isEmpty()) << qtMessages.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.Lines().empty()) << log.AllText();
    }
    // The message handler is global too, so the one that was installed before is put back.
    qInstallMessageHandler(previous);
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST(LinkViewModelsTest, TheLinkSettingsHaveTheirForms)
{
    for (const QString& link : {LinkSettings::WebsiteUrl(), LinkSettings::AccountUrl(), LinkSettings::ShopUrl(),
                                LinkSettings::WikiUrl(), LinkSettings::VkUrl(), LinkSettings::TelegramUrl(),
                                LinkSettings::DiscordUrl()}) {
        // Strict mode refuses what the default, tolerant mode would quietly mend, such as stray
        // characters in a link.
        const QUrl url(link, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid() && !url.isRelative() && url.scheme().startsWith("http")) << link.toStdString();
    }
    const QUrl shop(LinkSettings::ShopUrl());
    const QUrl account(LinkSettings::AccountUrl());
    EXPECT_EQ(shop.host(), account.host());
    EXPECT_EQ(shop.path(), "/shop/");
    EXPECT_TRUE(QUrl(LinkSettings::TelegramUrl()).path().startsWith("/addlist/"));
    // "/addlist/" alone would satisfy the line above. Its path has 9 characters, so at least one
    // more must follow, the name of the list.
    EXPECT_GT(QUrl(LinkSettings::TelegramUrl()).path().size(), QString("/addlist/").size());
}

} // namespace

#include "NavigationViewModelsTests.moc"
