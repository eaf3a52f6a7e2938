#pragma once

// The modal message box: a message above an "ОК" button inside a 1 px amber frame. It sizes
// itself to the message, at most 500 x 300, wrapping the text. It closes only through its view
// model's close command (or when the system closes it); Escape does nothing.

#include "Launcher.Zelm/ViewModels/MessageWindowViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

class QLabel;
class QPushButton;

namespace Launcher::Zelm::Views {

class MessageWindow : public ReactiveWindow<ViewModels::MessageWindowViewModel> {
    Q_OBJECT

public:
    static constexpr QSize MaximumSize{500, 300};

    MessageWindow();

    QLabel* MessageText() const { return message_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void OnDataContextChanged() override;

private:
    void FitToMessage();

    QLabel* message_;
    QPushButton* ok_;
};

} // namespace Launcher::Zelm::Views
