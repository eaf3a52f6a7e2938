#include "Launcher.Zelm/ViewModels/Content/AuthFormViewModel.h"

#include "Launcher.Zelm/Messages/AuthStateChangedMessage.h"
#include "Launcher.Zelm/Messages/CloseAuthFormMessage.h"
#include "Launcher.Zelm/Reactive/Continuation.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"

#include "Updater.Core/Common/Exceptions.h"

namespace Launcher::Zelm::ViewModels::Content {

using Enums::AuthentificationResultType;
using Reactive::MessageBus;
using Reactive::ReactiveCommand;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::InvalidOperationException;

namespace {

// Success has no case because ExecuteLogin handles it before calling here; a result without its
// own case gets the text for an unknown error.
QString LoginResultText(AuthentificationResultType result)
{
    switch (result) {
    case AuthentificationResultType::InvalidCredentials:
        return QStringLiteral("Неверный логин или пароль. Пожалуйста, попробуйте еще раз.");
    case AuthentificationResultType::AccountBanned:
        return QStringLiteral("Ваш аккаунт заблокирован. Пожалуйста, свяжитесь с поддержкой.");
    case AuthentificationResultType::ServerError:
        return QStringLiteral("Произошла ошибка на сервере. Пожалуйста, попробуйте позже.");
    default:
        return QStringLiteral("Неизвестная ошибка. Пожалуйста, попробуйте позже.");
    }
}

// Null, empty and white-space-only texts all count as blank.
bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty(); // trimmed() drops every Unicode white-space character
}

} // namespace

// The pattern is built on the first call and shared by reference afterwards; initialization of a
// function-local static is thread-safe.
const QRegularExpression& AuthFormViewModel::CompiledEmailRegex()
{
    // \s with Unicode properties: every Unicode white-space character. "$" also matches before a
    // final line feed.
    static const QRegularExpression regex = [] {
        QRegularExpression expression(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        expression.optimize();
        return expression;
    }();
    return regex;
}

bool AuthFormViewModel::IsValidEmail(const QString& email)
{
    return !IsBlank(email) && CompiledEmailRegex().match(email).hasMatch();
}

bool AuthFormViewModel::IsValidPassword(const QString& password)
{
    // The length is taken from the untrimmed text: "abcde" (5) fails, "abcdef" (6) passes, and six
    // spaces fail as blank.
    return !IsBlank(password) && password.size() > 5; // UTF-16 code units
}

AuthFormViewModel::AuthFormViewModel()
{
    (void)CompiledEmailRegex();
    AddValidationRule(QStringLiteral("Email"), [this] { return IsValidEmail(email_.value()); },
                      QString::fromUtf8(EmailErrorText));
    AddValidationRule(QStringLiteral("Password"), [this] { return IsValidPassword(password_.value()); },
                      QString::fromUtf8(PasswordErrorText));
    loginCommand_ = ReactiveCommand<>::CreateFromTask([this] { return ExecuteLogin(); }, [this] { return IsValid(); }, this);
    cancelCommand_ = ReactiveCommand<>::Create([this] { ExecuteCancel(); }, this);
}

// Delegating first means the rules and commands already exist when the arguments are checked. A
// throw here still runs the destructor, since the delegated constructor has completed.
AuthFormViewModel::AuthFormViewModel(std::shared_ptr<Services::IAuthService> authService,
                                     std::shared_ptr<Services::IWindowService> windowService)
    : AuthFormViewModel()
{
    if (!authService)
        throw ArgumentNullException("authService");
    if (!windowService)
        throw ArgumentNullException("windowService");
    authService_ = std::move(authService);
    windowService_ = std::move(windowService);
}

AuthFormViewModel::~AuthFormViewModel() = default;

QFuture<void> AuthFormViewModel::ExecuteLogin()
{
    ThrowIfServicesIsNull();
    return Reactive::Continuation::Then(this, authService_->LoginAsync(Email().toStdString(), Password().toStdString()),
        [this](AuthentificationResultType result) {
            if (result == AuthentificationResultType::Success) {
                ExecuteCancel();
                MessageBus::Current().SendMessage(Messages::AuthStateChangedMessage{});
                return;
            }
            (void)windowService_->ShowMessageWindow(LoginResultText(result)); // not waited for
        });
}

void AuthFormViewModel::ExecuteCancel()
{
    // The fields are emptied before the close message goes out, so listeners find no leftover
    // password in the form.
    CleanupForm();
    MessageBus::Current().SendMessage(Messages::CloseAuthFormMessage{});
}

void AuthFormViewModel::CleanupForm()
{
    SetEmail(QStringLiteral(""));
    SetPassword(QStringLiteral(""));
}

void AuthFormViewModel::ThrowIfServicesIsNull() const
{
    // After the default constructor both pointers are null. The auth service is tested first, so
    // it is the one named when both are absent.
    if (!authService_)
        throw InvalidOperationException(
            "AuthService не установлен. Вызовите конструктор с параметром authService перед использованием.");
    if (!windowService_)
        throw InvalidOperationException(
            "WindowService не установлен. Вызовите конструктор с параметром windowService перед использованием.");
}

} // namespace Launcher::Zelm::ViewModels::Content
