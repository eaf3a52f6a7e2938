/*
 * Turns the build's link macros into QString values, so changing a link means rebuilding the
 * launcher. A macro left undefined stops compilation at the #error below; one defined as an empty
 * literal still compiles.
 */
#include "Launcher.Zelm/ViewModels/Navigation/LinkSettings.h"

#if !defined(LAUNCHER_WEBSITE_URL) || !defined(LAUNCHER_ACCOUNT_URL) || !defined(LAUNCHER_SHOP_URL) ||              \
    !defined(LAUNCHER_WIKI_URL) || !defined(LAUNCHER_VK_URL) || !defined(LAUNCHER_TELEGRAM_URL) ||                  \
    !defined(LAUNCHER_DISCORD_URL)
#error "The link settings must be defined by the build"
#endif

namespace Launcher::Zelm::ViewModels::Navigation {

// QStringLiteral needs a string literal, so the build must pass each macro with its quotes.
QString LinkSettings::WebsiteUrl() { return QStringLiteral(LAUNCHER_WEBSITE_URL); }
QString LinkSettings::AccountUrl() { return QStringLiteral(LAUNCHER_ACCOUNT_URL); }
QString LinkSettings::ShopUrl() { return QStringLiteral(LAUNCHER_SHOP_URL); }
QString LinkSettings::WikiUrl() { return QStringLiteral(LAUNCHER_WIKI_URL); }
QString LinkSettings::VkUrl() { return QStringLiteral(LAUNCHER_VK_URL); }
QString LinkSettings::TelegramUrl() { return QStringLiteral(LAUNCHER_TELEGRAM_URL); }
QString LinkSettings::DiscordUrl() { return QStringLiteral(LAUNCHER_DISCORD_URL); }

} // namespace Launcher::Zelm::ViewModels::Navigation
