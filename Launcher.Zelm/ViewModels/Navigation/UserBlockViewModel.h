/*
 * Holds the display state of the user block as bindable properties, which views can follow through
 * the bindable accessors or the change signals. IsLoginVisible doubles as the signed-out flag that
 * decides which of the two commands may run. The commands are created in the constructor, so their
 * accessors return null only before it has run.
 */
#pragma once

#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/Services/IAuthService.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include <QBindable>
#include <QFuture>
#include <QProperty>
#include <QString>

#include <memory>

namespace Launcher::Zelm::ViewModels::Navigation {

// The signed-in user's name and e-mail in the navigation bar, with the sign-in and sign-out buttons.
class UserBlockViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName NOTIFY UserNameChanged BINDABLE bindableUserName)
    Q_PROPERTY(QString UserEmail READ UserEmail WRITE SetUserEmail NOTIFY UserEmailChanged BINDABLE bindableUserEmail)
    Q_PROPERTY(bool IsLoginVisible READ IsLoginVisible WRITE SetIsLoginVisible NOTIFY IsLoginVisibleChanged
                   BINDABLE bindableIsLoginVisible)

public:
    // Cyrillic text held as plain char, so it has to be converted with QString::fromUtf8 before
    // display.
    static constexpr const char* SignedOutName = "Не авторизован";
    static constexpr const char* SignedOutEmail = "Войдите чтобы играть";

    // No auth service: the sign-out command fails on first use (ThrowIfNotInitialized).
    UserBlockViewModel();
    explicit UserBlockViewModel(std::shared_ptr<Services::IAuthService> authService);
    ~UserBlockViewModel() override;

    // Reading through value() inside a binding registers the property as a dependency, so that
    // binding is evaluated again when the name changes.
    QString UserName() const { return userName_.value(); }
    // No explicit emit is needed: the property raises its signal itself, and assigning an equal
    // value raises nothing.
    void SetUserName(const QString& value) { userName_ = value; }
    QBindable<QString> bindableUserName() { return &userName_; }

    QString UserEmail() const { return userEmail_.value(); }
    void SetUserEmail(const QString& value) { userEmail_ = value; }
    QBindable<QString> bindableUserEmail() { return &userEmail_; }

    bool IsLoginVisible() const { return isLoginVisible_.value(); }
    void SetIsLoginVisible(bool value) { isLoginVisible_ = value; }
    QBindable<bool> bindableIsLoginVisible() { return &isLoginVisible_; }

    Reactive::ReactiveCommand<>* LoginCommand() const noexcept { return loginCommand_; }
    Reactive::ReactiveCommand<>* LogoutCommand() const noexcept { return logoutCommand_; }

    static void Login();
    QFuture<void> Logout();
    void ThrowIfNotInitialized() const;

signals:
    void UserNameChanged();
    void UserEmailChanged();
    void IsLoginVisibleChanged();

private:
    void OnAuthStateChanged();

    // Stays null after the parameterless constructor; Logout checks it through
    // ThrowIfNotInitialized before use.
    std::shared_ptr<Services::IAuthService> authService_;

    // The initial values describe the signed-out state, so a block without a user is complete
    // before any setter runs.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(UserBlockViewModel, QString, userName_, QString::fromUtf8(SignedOutName),
        &UserBlockViewModel::UserNameChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(UserBlockViewModel, QString, userEmail_, QString::fromUtf8(SignedOutEmail),
        &UserBlockViewModel::UserEmailChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(UserBlockViewModel, bool, isLoginVisible_, true,
        &UserBlockViewModel::IsLoginVisibleChanged)

    Reactive::ReactiveCommand<>* logoutCommand_ = nullptr;
    Reactive::ReactiveCommand<>* loginCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels::Navigation
