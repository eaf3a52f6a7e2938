/*
 * Assembles the navigation bar as a single grid row from independent child views and separators.
 * Each child constructor fetches its own view model, so this view only creates the children,
 * places them and sets its own data context.
 */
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

    auto* block = Markup::Panel({"NavigationBlock"});
    Markup::Vertical(this)->addWidget(block);
    auto* columns = Markup::Grid(block);

    auto* iconBlock = Markup::Panel({"NavigationIconBlock"});
    Markup::Vertical(iconBlock)->addWidget(Markup::Image(QStringLiteral(":/Assets/emblem.png")), 0, Qt::AlignCenter);
    links_ = new Navigation::LinksGroupView();
    socials_ = new Navigation::SocialGroupView();
    language_ = new Navigation::LanguageBlockView();
    user_ = new Navigation::UserBlockView();

    // The index in this list is the grid column: emblem 0, links 2, socials 4, language 6, user 8,
    // with separators in the odd columns. Each separator is a new panel because a widget can sit
    // in only one place.
    const QList<QWidget*> children{iconBlock, Markup::Panel({"VerticalSeparator"}), links_,
                                   Markup::Panel({"VerticalSeparator"}), socials_,
                                   Markup::Panel({"VerticalSeparator"}), language_,
                                   Markup::Panel({"VerticalSeparator"}), user_};
    for (int column = 0; column < children.size(); ++column)
        columns->addWidget(children[column], 0, column);
    // Column 2 holds the links. As the only column with a stretch it takes the spare width and
    // pushes the later blocks to the right; inserting a child before the links means changing this
    // index.
    columns->setColumnStretch(2, 1);

    SetDataContext(ServiceLocator::GetService<ViewModels::NavigationViewModel>());
}

} // namespace Launcher::Zelm::Views

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::NavigationView)
