/*
 * Defines the defaulted constructor and destructor; the behaviour comes from ViewModelBase.
 */
#include "Launcher.Zelm/ViewModels/NavigationViewModel.h"

namespace Launcher::Zelm::ViewModels {

NavigationViewModel::NavigationViewModel() = default;

NavigationViewModel::~NavigationViewModel() = default;

} // namespace Launcher::Zelm::ViewModels
