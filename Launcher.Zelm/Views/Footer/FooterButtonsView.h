#pragma once

#include "Launcher.Zelm/ViewModels/Footer/FooterButtonsViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

class QPushButton;

namespace Launcher::Zelm::Views::Footer {

// The settings button and, in the place after it, "ИГРАТЬ" for a signed-in player or "ВОЙТИ".
class FooterButtonsView : public ReactiveUserControl<ViewModels::Footer::FooterButtonsViewModel> {
    Q_OBJECT

public:
    explicit FooterButtonsView(QWidget* parent = nullptr);

    QPushButton* SettingsButton() const noexcept { return settings_; }
    QPushButton* PlayButton() const noexcept { return play_; }
    QPushButton* SignInButton() const noexcept { return signIn_; }

private:
    QPushButton* settings_;
    QPushButton* play_;
    QPushButton* signIn_;
};

} // namespace Launcher::Zelm::Views::Footer
