#pragma once

#include "Launcher.Zelm/ViewModels/FooterViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

class QLabel;
class QPushButton;

namespace Launcher::Zelm::Views {

class ProgressBar;

namespace Footer {
class FooterButtonsView;
}

// The footer: the update status with its percentage and progress bar, the update or cancel
// button in one place, and the footer buttons.
class FooterView : public ReactiveUserControl<ViewModels::FooterViewModel> {
    Q_OBJECT

public:
    explicit FooterView(QWidget* parent = nullptr);

    QWidget* ProgressBarBlock() const noexcept { return progressBlock_; }
    QLabel* ProgressText() const noexcept { return progressText_; }
    QLabel* ProgressPercentage() const noexcept { return progressPercentage_; }
    Views::ProgressBar* ProgressBar() const noexcept { return progressBar_; }
    QPushButton* UpdateButton() const noexcept { return updateButton_; }
    QPushButton* CancelButton() const noexcept { return cancelButton_; }
    Footer::FooterButtonsView* Buttons() const noexcept { return buttons_; }

private:
    QWidget* progressBlock_;
    QLabel* progressText_;
    QLabel* progressPercentage_;
    Views::ProgressBar* progressBar_;
    QPushButton* updateButton_;
    QPushButton* cancelButton_;
    Footer::FooterButtonsView* buttons_;
};

} // namespace Launcher::Zelm::Views
