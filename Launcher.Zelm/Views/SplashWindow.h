#pragma once

// The small square with the emblem shown while the launcher loads and while it installs its own
// update. No view model, no activation.

#include "Launcher.Zelm/Views/Window.h"

namespace Launcher::Zelm::Views {

class SplashWindow : public Window {
    Q_OBJECT

public:
    SplashWindow();
};

} // namespace Launcher::Zelm::Views
