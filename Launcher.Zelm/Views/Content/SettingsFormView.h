#pragma once

#include "Launcher.Zelm/ViewModels/Content/SettingsFormViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

class QPushButton;

namespace Launcher::Zelm::Views::Content {

// The settings side panel: the client-language toggle, the four maintenance buttons and the close
// button (a cancel button of the window).
class SettingsFormView : public ReactiveUserControl<ViewModels::Content::SettingsFormViewModel> {
    Q_OBJECT

public:
    explicit SettingsFormView(QWidget* parent = nullptr);

    QPushButton* RussianButton() const noexcept { return russian_; }
    QPushButton* EnglishButton() const noexcept { return english_; }
    QPushButton* FullCheckButton() const noexcept { return fullCheck_; }
    QPushButton* ClearCacheButton() const noexcept { return clearCache_; }
    QPushButton* SetupDirectXButton() const noexcept { return setupDirectX_; }
    QPushButton* SetupLibsButton() const noexcept { return setupLibs_; }
    QPushButton* CloseButton() const noexcept { return close_; }

private:
    QPushButton* russian_;
    QPushButton* english_;
    QPushButton* fullCheck_;
    QPushButton* clearCache_;
    QPushButton* setupDirectX_;
    QPushButton* setupLibs_;
    QPushButton* close_;
};

} // namespace Launcher::Zelm::Views::Content
