#pragma once

#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

namespace Launcher::Zelm::ViewModels {

// The data context of the navigation bar; its parts have view models of their own.
class NavigationViewModel : public ViewModelBase {
    Q_OBJECT

public:
    NavigationViewModel();
    ~NavigationViewModel() override;
};

} // namespace Launcher::Zelm::ViewModels
