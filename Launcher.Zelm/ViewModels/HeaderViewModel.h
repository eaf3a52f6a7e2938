/*
 * Gives the view a fixed title and three commands that end in calls on a shared window service.
 * The public methods behind the commands can also be called directly and reach the same service.
 */
#pragma once

#include "Launcher.Zelm/Models/PointerPressedArgs.h"
#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/Services/IWindowService.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include <QString>

#include <memory>

namespace Launcher::Zelm::ViewModels {

// The custom title bar: the title and the window's minimise, close and drag.
class HeaderViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title CONSTANT)

public:
    // A missing window service throws ArgumentNullException("windowService").
    explicit HeaderViewModel(std::shared_ptr<Services::IWindowService> windowService);
    ~HeaderViewModel() override;

    QString Title() const { return title_; }

    Reactive::ReactiveCommand<>* MinimizeCommand() const noexcept { return minimizeCommand_; }
    Reactive::ReactiveCommand<>* CloseCommand() const noexcept { return closeCommand_; }
    Reactive::ReactiveCommand<Models::PointerPressedArgs>* BeginMoveDragCommand() const noexcept
    {
        return beginMoveDragCommand_;
    }

    void Minimize();
    void Close();
    void BeginMoveDrag(const Models::PointerPressedArgs& args);

private:
    // Set in the constructor and not written again: the property is CONSTANT, so a binding would
    // get no signal about a new value.
    QString title_;
    std::shared_ptr<Services::IWindowService> windowService_;
    // The command pointers stay null until the constructor has accepted the window service.
    Reactive::ReactiveCommand<>* minimizeCommand_ = nullptr;
    Reactive::ReactiveCommand<>* closeCommand_ = nullptr;
    Reactive::ReactiveCommand<Models::PointerPressedArgs>* beginMoveDragCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels
