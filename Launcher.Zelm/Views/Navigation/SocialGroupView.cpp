#include "Launcher.Zelm/Views/Navigation/SocialGroupView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Markup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>

namespace Launcher::Zelm::Views::Navigation {

SocialGroupView::SocialGroupView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    auto* block = Markup::Panel(this, {"NavigationSocialsBlock"});
    Markup::Vertical(this)->addWidget(block, 0, Qt::AlignVCenter);
    auto* columns = Markup::Grid(block);
    vk_ = Markup::Button(block, {}, {"VkButton", "TransparentButton"});
    telegram_ = Markup::Button(block, {}, {"TelegramButton", "TransparentButton"});
    discord_ = Markup::Button(block, {}, {"DiscordButton", "TransparentButton"});
    int column = 0;
    for (QPushButton* button : {vk_, telegram_, discord_}) {
        columns->addWidget(button, 0, column, Qt::AlignCenter);
        columns->setColumnStretch(column++, 1);
    }

    SetDataContext(ServiceLocator::GetService<ViewModels::Navigation::SocialGroupViewModel>());
    Bind::Command(vk_, ViewModel()->OpenVkCommand());
    Bind::Command(telegram_, ViewModel()->OpenTelegramCommand());
    Bind::Command(discord_, ViewModel()->OpenDiscordCommand());
}

} // namespace Launcher::Zelm::Views::Navigation

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::Navigation::SocialGroupView)
