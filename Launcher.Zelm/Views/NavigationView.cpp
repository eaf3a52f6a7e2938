#include "Launcher.Zelm/Views/NavigationView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Markup.h"
#include "Launcher.Zelm/Views/Navigation/LanguageBlockView.h"
#include "Launcher.Zelm/Views/Navigation/LinksGroupView.h"
#include "Launcher.Zelm/Views/Navigation/SocialGroupView.h"
#include "Launcher.Zelm/Views/Navigation/UserBlockView.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>

namespace Launcher::Zelm::Views {

NavigationView::NavigationView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    auto* block = Markup::Panel(this, {"NavigationBlock"});
    Markup::Vertical(this)->addWidget(block);
    auto* columns = Markup::Grid(block);
    int column = 0;
    const auto place = [&](QWidget* child) { columns->addWidget(child, 0, column++); };
    const auto separator = [&] { place(Markup::Panel(block, {"VerticalSeparator"})); };

    auto* iconBlock = Markup::Panel(block, {"NavigationIconBlock"});
    place(iconBlock);
    Markup::Vertical(iconBlock)->addWidget(Markup::Image(iconBlock, QStringLiteral(":/Assets/emblem.png")), 0, Qt::AlignCenter);
    separator();
    place(links_ = new Navigation::LinksGroupView(block));
    separator();
    place(socials_ = new Navigation::SocialGroupView(block));
    separator();
    place(language_ = new Navigation::LanguageBlockView(block));
    separator();
    place(user_ = new Navigation::UserBlockView(block));
    columns->setColumnStretch(2, 1);

    SetDataContext(ServiceLocator::GetService<ViewModels::NavigationViewModel>());
}

} // namespace Launcher::Zelm::Views

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::NavigationView)
