/*
 * Declares a control over SocialGroupViewModel whose constructor creates three buttons and whose
 * accessors expose them for use from outside.
 */
#pragma once

#include "Launcher.Zelm/ViewModels/Navigation/SocialGroupViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

class QPushButton;

namespace Launcher::Zelm::Views::Navigation {

// The three social buttons; their icons come from the navigation sheet.
class SocialGroupView : public ReactiveUserControl<ViewModels::Navigation::SocialGroupViewModel> {
    Q_OBJECT

public:
    explicit SocialGroupView(QWidget* parent = nullptr);

    QPushButton* VkButton() const noexcept { return vk_; }
    QPushButton* TelegramButton() const noexcept { return telegram_; }
    QPushButton* DiscordButton() const noexcept { return discord_; }

private:
    // These pointers have no initialisers: the constructor assigns them before it binds commands.
    // The class declares no destructor and does not delete them itself.
    QPushButton* vk_;
    QPushButton* telegram_;
    QPushButton* discord_;
};

} // namespace Launcher::Zelm::Views::Navigation
