#pragma once

#include "Launcher.Zelm/ViewModels/HeaderViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

class QFrame;
class QLabel;
class QMouseEvent;
class QPushButton;

namespace Launcher::Zelm::Views {

// The title bar: the title, the minimise and close buttons, and the area that drags the window.
class HeaderView : public ReactiveUserControl<ViewModels::HeaderViewModel> {
    Q_OBJECT

public:
    explicit HeaderView(QWidget* parent = nullptr);

    QFrame* HeaderBlock() const noexcept { return headerBlock_; }
    QLabel* Title() const noexcept { return title_; }
    QPushButton* CollapseButton() const noexcept { return collapseButton_; }
    QPushButton* CloseButton() const noexcept { return closeButton_; }

    // A press on the bar that no child handled: a left press starts the window's move-drag.
    void OnHeaderPointerPressed(QObject* sender, QMouseEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* headerBlock_;
    QLabel* title_;
    QPushButton* collapseButton_;
    QPushButton* closeButton_;
};

} // namespace Launcher::Zelm::Views
