#pragma once

#include "Launcher.Zelm/ViewModels/Content/AuthFormViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

class QLineEdit;
class QPushButton;

namespace Launcher::Zelm::Views {
class DataValidationErrors;
}

namespace Launcher::Zelm::Views::Content {

// The sign-in side panel: e-mail and password fields, the sign-in button (the window's default
// button) and the close button (a cancel button of the window).
class AuthFormView : public ReactiveUserControl<ViewModels::Content::AuthFormViewModel> {
    Q_OBJECT

public:
    explicit AuthFormView(QWidget* parent = nullptr);

    QLineEdit* EmailField() const noexcept;
    QLineEdit* PasswordField() const noexcept;
    DataValidationErrors* EmailErrors() const noexcept { return email_; }
    DataValidationErrors* PasswordErrors() const noexcept { return password_; }
    QPushButton* LoginButton() const noexcept { return loginButton_; }
    QPushButton* CancelButton() const noexcept { return cancelButton_; }

private:
    DataValidationErrors* email_;
    DataValidationErrors* password_;
    QPushButton* loginButton_;
    QPushButton* cancelButton_;
};

} // namespace Launcher::Zelm::Views::Content
