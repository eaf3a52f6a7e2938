#pragma once

#include "Launcher.Zelm/Reactive/ReactiveCommand.h"

#include <QObject>
#include <QString>

#include <functional>

namespace Launcher::Zelm::ViewModels {

// The content of the modal message window. Not a ViewModelBase, so the view locator declines it.
class MessageWindowViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Message READ Message CONSTANT)

public:
    explicit MessageWindowViewModel(QString message, std::function<void()> onClose = {});

    QString Message() const { return message_; }
    Reactive::ReactiveCommand<>* CloseCommand() const noexcept { return closeCommand_; }

    void CloseAction();

private:
    QString message_;
    std::function<void()> onClose_;
    Reactive::ReactiveCommand<>* closeCommand_;
};

} // namespace Launcher::Zelm::ViewModels
