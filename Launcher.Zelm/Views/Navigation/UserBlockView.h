#pragma once

#include "Launcher.Zelm/ViewModels/Navigation/UserBlockViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

class QLabel;
class QPushButton;

namespace Launcher::Zelm::Views::Navigation {

// The user block: avatar, user name with the sign-out or sign-in button, and the e-mail address.
class UserBlockView : public ReactiveUserControl<ViewModels::Navigation::UserBlockViewModel> {
    Q_OBJECT

public:
    explicit UserBlockView(QWidget* parent = nullptr);

    QLabel* UserName() const noexcept { return userName_; }
    QLabel* UserEmail() const noexcept { return userEmail_; }
    QPushButton* LogoutButton() const noexcept { return logoutButton_; }
    QPushButton* LoginButton() const noexcept { return loginButton_; }

private:
    QLabel* userName_;
    QLabel* userEmail_;
    QPushButton* logoutButton_;
    QPushButton* loginButton_;
};

} // namespace Launcher::Zelm::Views::Navigation
