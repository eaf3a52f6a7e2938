/*
 * Checks the sign-in form in two parts. The rules tests drive a form built without services and
 * compare error lists, validity and command state, while the SignInTest fixture runs the form
 * against a real AuthService that talks to a scripted web API. In the fixture the form, content,
 * user block and footer view models share one auth object and otherwise affect each other only
 * through bus messages. A click therefore travels from the form to the HTTP request, then back as
 * messages that switch panels and refresh the other view models.
 */
#include "Launcher.Zelm/ViewModels/Content/AuthFormViewModel.h"

#include "Launcher.Zelm/Services/Impl/AuthService.h"
#include "Launcher.Zelm/Services/Impl/VersionService.h"
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"
#include "Launcher.Zelm/ViewModels/ContentViewModel.h"
#include "Launcher.Zelm/ViewModels/Footer/FooterButtonsViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/UserBlockViewModel.h"

#include "../Services/InMemorySecureStore.h"
#include "RecordingWindowService.h"
#include "StartupArgsConfigurationService.h"
#include "StubAuthService.h"
#include "ViewModelTestSupport.h"

#include "Support/ScriptedWebApiServer.h"
#include "Support/TempDir.h"

#include "Updater.Core/Common/Exceptions.h"

#include <gtest/gtest.h>

using namespace Launcher::Zelm;
using namespace LauncherTests;
using ViewModels::Content::AuthFormViewModel;
using Lines = std::vector<std::string>;

namespace {

// The tests compare whole lists, so an invalid field must report exactly this one message and a
// valid field an empty list.
const QStringList EmailError{"Введите корректный email."};
const QStringList PasswordError{"Не менее 6 символов."};

// Walks one form through a table of inputs. Because the form is not rebuilt between rows, an error
// left over from the previous row would fail the next one.
TEST(AuthFormRulesTest, EmailAndPasswordRules)
{
    // Length is counted in UTF-16 units: three emoji take 3 x 2 = 6 units and pass, while two
    // emoji and a letter take 2 x 2 + 1 = 5 and fail. Length alone is not enough, since six spaces
    // are rejected, yet " 1234 " passes because its outer spaces count towards the six. For
    // e-mails, a single trailing line feed is accepted, whereas two of them or a CR LF pair are
    // not.
    const struct {
        QString email;
        QString password;
        bool emailValid;
        bool passwordValid;
    } cases[] = {
        // e-mail
        {"player@example.com", "123456", true, true},
        {"", "123456", false, true},
        {"   ", "123456", false, true},
        {"@example.com", "123456", false, true},
        {"player@examplecom", "123456", false, true},
        {"player@example.", "123456", false, true},
        {"player@.com", "123456", false, true},
        {"pla yer@example.com", "123456", false, true},
        {" player@example.com", "123456", false, true},
        {"player@example.com ", "123456", false, true},
        {"player@exa@mple.com", "123456", false, true},
        {"player@@example.com", "123456", false, true},
        {"player@mail.example.co.uk", "123456", true, true},
        {"PLAYER@EXAMPLE.COM", "123456", true, true},
        {"a@b.c", "123456", true, true},
        {QString::fromUtf8("игрок@пример.рф"), "123456", true, true},
        {"player@example.com\n", "123456", true, true},
        {"player@example.com\n\n", "123456", false, true},
        {"player@example.com\r\n", "123456", false, true},
        {"player@exa\nmple.com", "123456", false, true},
        {"player@example.com\t", "123456", false, true},
        {QString::fromUtf8("pla\u00A0yer@example.com"), "123456", false, true},  // no-break space
        {QString::fromUtf8("player@example.com\u2003"), "123456", false, true},  // em space
        {QString::fromUtf8("player@example\u3000.com"), "123456", false, true},  // ideographic space
        {QString::fromUtf8("player\u2028@example.com"), "123456", false, true},  // line separator
        {QString::fromUtf8("player\u0085@example.com"), "123456", false, true},  // next line
        {QString::fromUtf8("player\u200B@example.com"), "123456", true, true},   // zero width space is no white space
        // password, in UTF-16 code units
        {"player@example.com", "12345", true, false},
        {"player@example.com", "      ", true, false},
        {"player@example.com", "\t\t\t\t\t\t\t", true, false},
        {"player@example.com", "", true, false},
        {"player@example.com", " 1234 ", true, true},
        {"player@example.com", QString::fromUtf8("\U0001F600\U0001F600\U0001F600"), true, true},
        {"player@example.com", QString::fromUtf8("\U0001F600\U0001F600a"), true, false},
        {"", "", false, false},
    };
    // No services are needed here, because validation and CanExecute depend on the two field
    // values alone.
    AuthFormViewModel vm;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email.toStdString() + " / " + c.password.toStdString());
        vm.SetEmail(c.email);
        vm.SetPassword(c.password);
        EXPECT_EQ(vm.GetErrors("Email"), c.emailValid ? QStringList() : EmailError);
        EXPECT_EQ(vm.GetErrors("Password"), c.passwordValid ? QStringList() : PasswordError);
        EXPECT_EQ(vm.IsValid(), c.emailValid && c.passwordValid);
        // The command has to follow validity after each setter call, without any separate
        // validation step.
        EXPECT_EQ(vm.LoginCommand()->CanExecute(), c.emailValid && c.passwordValid);
        // The static check must give the same verdict as the error list, so the two cannot drift
        // apart unnoticed.
        EXPECT_EQ(AuthFormViewModel::IsValidEmail(c.email), c.emailValid);
    }
}

// A new form already reports both errors, before anything has been typed. Cancel is available all
// the same, so an invalid form can still be left.
TEST(AuthFormRulesTest, AFreshFormIsInvalidAndCleanupNotifiesOnlyOnChange)
{
    AuthFormViewModel vm;
    EXPECT_EQ(vm.Email(), "");
    // Qt treats a null QString as equal to an empty one, so the comparison above would pass for
    // both; this line pins down that the value is empty but not null.
    EXPECT_FALSE(vm.Email().isNull());
    EXPECT_EQ(vm.GetErrors("Email"), EmailError);
    EXPECT_EQ(vm.GetErrors("Password"), PasswordError);
    EXPECT_FALSE(vm.LoginCommand()->CanExecute());
    EXPECT_TRUE(vm.CancelCommand()->CanExecute());

    int emailChanges = 0;
    int passwordChanges = 0;
    QObject::connect(&vm, &AuthFormViewModel::EmailChanged, [&] { ++emailChanges; });
    QObject::connect(&vm, &AuthFormViewModel::PasswordChanged, [&] { ++passwordChanges; });
    vm.SetEmail("a@b.c");
    vm.CleanupForm();
    vm.CleanupForm();
    vm.SetEmail(QString());
    EXPECT_EQ(emailChanges, 2);
    EXPECT_EQ(passwordChanges, 0);
    EXPECT_EQ(vm.Email(), "");
}

// A null service is refused by the constructor under its parameter name, but the constructor
// without parameters succeeds and defers the failure to the first sign-in attempt.
TEST(AuthFormRulesTest, MissingServices)
{
    EXPECT_EQ(ParamNameOf([] { AuthFormViewModel vm(nullptr, std::make_shared<RecordingWindowService>()); }), "authService");
    EXPECT_EQ(ParamNameOf([] { AuthFormViewModel vm(std::make_shared<StubAuthService>(), nullptr); }), "windowService");

    // Both fields must be valid first, otherwise the command could not execute and the service
    // error would never be reached.
    AuthFormViewModel vm;
    vm.SetEmail("a@b.c");
    vm.SetPassword("123456");
    EXPECT_EQ(EscapedErrorOf(*vm.LoginCommand()),
              "AuthService не установлен. Вызовите конструктор с параметром authService перед использованием.");
}

// ---- sign-in against the scripted web API --------------------------------------------------------

constexpr const char* Password = "s3cret-Pa55w0rd";

// Wires the view models together the way a sign-in needs them. Members are built in declaration
// order, and that order matters: auth reads the address from api, footer reads dir, and the view
// models take auth and window, so those must stay above their users.
class SignInTest : public ::testing::Test {
protected:
    // Runs after all members exist, so content receives the open message and starts with the auth
    // panel shown. Clearing the recorder last leaves the tests with only the messages caused by
    // their own actions.
    SignInTest()
    {
        api.SetAnswer("signOut", 200, R"({"success":true})");
        Deliver(Messages::OpenAuthFormMessage{});
        form.SetEmail("Player@Example.com");
        form.SetPassword(Password);
        bus.Clear();
    }

    // Applies to each test of the fixture. "SESSION-TOKEN" is a prefix, so it also catches the
    // longer "SESSION-TOKEN-5" from the scripted reply.
    void TearDown() override { ExpectNoSecretLogged(log, {Password, "SESSION-TOKEN"}); }

    TestSupport::ScriptedWebApiServer api;
    TestSupport::LogCapture log;
    TestSupport::TempDir dir;
    std::shared_ptr<Services::Impl::AuthService> auth = std::make_shared<Services::Impl::AuthService>(
        std::make_shared<InMemorySecureStore>(Util::LauncherSerializerContext::Default()), api.BaseUrl());
    std::shared_ptr<RecordingWindowService> window = std::make_shared<RecordingWindowService>();
    ViewModels::ContentViewModel content{auth};
    ViewModels::Navigation::UserBlockViewModel userBlock{auth};
    ViewModels::Footer::FooterButtonsViewModel footer{auth, window,
        std::make_shared<StartupArgsConfigurationService>(Updater::Core::Models::StartupArgs{}),
        std::make_shared<Services::Impl::VersionService>(dir.Path())};
    AuthFormViewModel form{auth, window};
    BusRecorder bus;
};

// Follows one session from sign-in to sign-out. The close message must precede the state change,
// and the form must end up empty, which also disables its login command.
TEST_F(SignInTest, AValidSignInEmptiesTheFormClosesItAndTheUserBlockAndFooterFollow)
{
    api.SetAnswer("auth", 200, R"({"success":true,"userId":42,"userName":"Player","token":"SESSION-TOKEN-5"})");
    // These starting states are asserted because the checks after the click prove a change only if
    // the opposite held before.
    ASSERT_TRUE(content.IsAuthFormVisible());
    ASSERT_TRUE(userBlock.IsLoginVisible());
    ASSERT_FALSE(footer.IsAuthenticated());

    Click(*form.LoginCommand());
    TestSupport::DrainEvents();

    EXPECT_EQ(bus.Names(), (Lines{"CloseAuthForm", "AuthStateChanged"}));
    EXPECT_EQ(form.Email(), "");
    EXPECT_EQ(form.Password(), "");
    EXPECT_FALSE(form.LoginCommand()->CanExecute());
    EXPECT_FALSE(content.IsAuthFormVisible());
    EXPECT_EQ(userBlock.UserName(), "Player");
    EXPECT_EQ(userBlock.UserEmail(), "player@example.com");
    EXPECT_FALSE(userBlock.IsLoginVisible());
    EXPECT_TRUE(footer.IsAuthenticated());
    EXPECT_FALSE(footer.OpenAuthFormCommand()->CanExecute());
    EXPECT_TRUE(window->Messages.empty());
    const auto requests = api.RequestsFor("auth");
    ASSERT_EQ(requests.size(), 1U);
    // Searching for a fragment keeps the test independent of the other fields in the request body
    // and their order.
    EXPECT_NE(requests[0].Body.find(R"("Email":"Player@Example.com")"), std::string::npos) << "sent as typed";

    // Signing out through the user block.
    bus.Clear();
    // The panel was closed by the sign-in, so the checks below also show that signing out does not
    // reopen it.
    Click(*userBlock.LogoutCommand());
    TestSupport::DrainEvents();
    EXPECT_EQ(bus.Names(), Lines{"AuthStateChanged"});
    EXPECT_EQ(userBlock.UserName(), "Не авторизован");
    EXPECT_EQ(userBlock.UserEmail(), "Войдите чтобы играть");
    EXPECT_TRUE(userBlock.IsLoginVisible());
    EXPECT_FALSE(footer.IsAuthenticated());
    EXPECT_FALSE(content.IsAuthFormVisible()) << "a sign-out leaves the panels as they are";
    EXPECT_EQ(api.RequestsFor("signOut").size(), 1U);
}

// A failed attempt shows one message and changes nothing else. An unknown error code and a 500
// with a body that is not JSON both end in the same general text.
TEST_F(SignInTest, AFailedSignInShowsItsTextAndKeepsTheForm)
{
    const struct {
        int status;
        std::string body;
        std::string text;
    } cases[] = {
        {200, R"({"success":false,"error":"INVALID_CREDENTIALS"})",
         "Неверный логин или пароль. Пожалуйста, попробуйте еще раз."},
        {200, R"({"success":false,"error":"ACCOUNT_LOCKED"})",
         "Ваш аккаунт заблокирован. Пожалуйста, свяжитесь с поддержкой."},
        {200, R"({"success":false,"error":"SERVER_ERROR"})", "Произошла ошибка на сервере. Пожалуйста, попробуйте позже."},
        {500, "down", "Неизвестная ошибка. Пожалуйста, попробуйте позже."},
        {200, R"({"success":false,"error":"SOMETHING"})", "Неизвестная ошибка. Пожалуйста, попробуйте позже."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The window service is shared by all rows, so its records are emptied to let each row
        // expect exactly one message. The form is not refilled: a row can click only because the
        // previous failure kept the typed values.
        window->Messages.clear();
        window->HadCloseCallback.clear();
        api.SetAnswer("auth", c.status, c.body);
        Click(*form.LoginCommand());
        TestSupport::DrainEvents();

        EXPECT_EQ(window->Messages, Lines{c.text});
        // The single entry says that the message was shown without a callback for its closing.
        EXPECT_EQ(window->HadCloseCallback, std::vector<bool>{false});
        EXPECT_EQ(form.Email(), "Player@Example.com");
        EXPECT_EQ(form.Password(), Password);
        EXPECT_TRUE(form.LoginCommand()->CanExecute());
        EXPECT_TRUE(content.IsAuthFormVisible());
        EXPECT_TRUE(userBlock.IsLoginVisible());
        // The recorder is not cleared inside the loop, so a message sent in any earlier row would
        // show up here too.
        EXPECT_TRUE(bus.Names().empty());
    }
}

// Cancelling clears the fields and sends the close message, but no sign-out or other request may
// reach the server.
TEST_F(SignInTest, CancelEmptiesTheFormAndClosesIt)
{
    Click(*form.CancelCommand());
    TestSupport::DrainEvents();
    EXPECT_EQ(form.Email(), "");
    EXPECT_EQ(form.Password(), "");
    EXPECT_EQ(bus.Names(), Lines{"CloseAuthForm"});
    EXPECT_FALSE(content.IsAuthFormVisible());
    EXPECT_TRUE(api.Requests().empty());
}

// Opening the settings replaces the auth panel, yet the typed values survive. Only the panel
// switches here; the form is emptied by a successful sign-in or by cancelling.
TEST_F(SignInTest, HidingAndShowingThePanelKeepsTheFormsContents)
{
    Deliver(Messages::OpenSettingsFormMessage{});
    Deliver(Messages::OpenAuthFormMessage{});
    EXPECT_TRUE(content.IsAuthFormVisible());
    EXPECT_EQ(form.Email(), "Player@Example.com");
    EXPECT_EQ(form.Password(), Password);
}

} // namespace
