#pragma once

#include <QString>

namespace Launcher::Zelm::ViewModels::Navigation {

// The service's web links, fixed when the launcher is built (CMake cache variables of the same
// names).
class LinkSettings {
public:
    static QString WebsiteUrl();
    static QString AccountUrl();
    static QString ShopUrl();
    static QString WikiUrl();
    static QString VkUrl();
    static QString TelegramUrl();
    static QString DiscordUrl();
};

} // namespace Launcher::Zelm::ViewModels::Navigation
