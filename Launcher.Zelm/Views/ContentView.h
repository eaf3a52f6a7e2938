#pragma once

#include "Launcher.Zelm/ViewModels/ContentViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

class QFrame;

namespace Launcher::Zelm::Views {

namespace Content {
class AuthFormView;
class SettingsFormView;
} // namespace Content

// The content area: the background picture and, in the same cell, the sign-in and settings panels,
// each shown while its view-model flag holds.
class ContentView : public ReactiveUserControl<ViewModels::ContentViewModel> {
    Q_OBJECT

public:
    explicit ContentView(QWidget* parent = nullptr);

    QFrame* ContentBlock() const noexcept { return block_; }
    QFrame* AuthPanel() const noexcept { return authPanel_; }
    QFrame* SettingsPanel() const noexcept { return settingsPanel_; }
    Content::AuthFormView* AuthForm() const noexcept { return authForm_; }
    Content::SettingsFormView* SettingsForm() const noexcept { return settingsForm_; }

private:
    QFrame* block_;
    QFrame* authPanel_;
    QFrame* settingsPanel_;
    Content::AuthFormView* authForm_;
    Content::SettingsFormView* settingsForm_;
};

} // namespace Launcher::Zelm::Views
