#pragma once

#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/Reactive/ReactiveValidationObject.h"
#include "Launcher.Zelm/Services/IAuthService.h"
#include "Launcher.Zelm/Services/IWindowService.h"

#include <QBindable>
#include <QFuture>
#include <QProperty>
#include <QRegularExpression>
#include <QString>

#include <memory>

namespace Launcher::Zelm::ViewModels::Content {

// The sign-in side panel: e-mail and password with their rules, sign-in and cancel.
class AuthFormViewModel : public Reactive::ReactiveValidationObject {
    Q_OBJECT
    Q_PROPERTY(QString Email READ Email WRITE SetEmail NOTIFY EmailChanged BINDABLE bindableEmail)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword NOTIFY PasswordChanged BINDABLE bindablePassword)

public:
    static constexpr const char* EmailErrorText = "Введите корректный email.";
    static constexpr const char* PasswordErrorText = "Не менее 6 символов.";

    // The process-wide e-mail pattern: characters that are neither "@" nor (Unicode) white space,
    // "@", such characters, ".", such characters; case-insensitive; a single trailing line feed
    // may end the text.
    static const QRegularExpression& CompiledEmailRegex();
    static bool IsValidEmail(const QString& email);
    static bool IsValidPassword(const QString& password);

    // No services: the sign-in command fails on first use (ThrowIfServicesIsNull).
    AuthFormViewModel();
    AuthFormViewModel(std::shared_ptr<Services::IAuthService> authService,
                      std::shared_ptr<Services::IWindowService> windowService);
    ~AuthFormViewModel() override;

    // Texts are never null: a null text is kept as the empty text.
    QString Email() const { return email_.value(); }
    void SetEmail(const QString& value) { email_ = value.isNull() ? QStringLiteral("") : value; }
    QBindable<QString> bindableEmail() { return &email_; }

    QString Password() const { return password_.value(); }
    void SetPassword(const QString& value) { password_ = value.isNull() ? QStringLiteral("") : value; }
    QBindable<QString> bindablePassword() { return &password_; }

    Reactive::ReactiveCommand<>* LoginCommand() const noexcept { return loginCommand_; }
    Reactive::ReactiveCommand<>* CancelCommand() const noexcept { return cancelCommand_; }

    QFuture<void> ExecuteLogin();
    void ExecuteCancel();
    void CleanupForm();
    void ThrowIfServicesIsNull() const;

signals:
    void EmailChanged();
    void PasswordChanged();

private:
    std::shared_ptr<Services::IAuthService> authService_;
    std::shared_ptr<Services::IWindowService> windowService_;

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(AuthFormViewModel, QString, email_, QStringLiteral(""),
        &AuthFormViewModel::EmailChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(AuthFormViewModel, QString, password_, QStringLiteral(""),
        &AuthFormViewModel::PasswordChanged)

    Reactive::ReactiveCommand<>* loginCommand_ = nullptr;
    Reactive::ReactiveCommand<>* cancelCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels::Content
