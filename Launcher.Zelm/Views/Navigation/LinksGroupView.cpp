#include "Launcher.Zelm/Views/Navigation/LinksGroupView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Markup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPushButton>

namespace Launcher::Zelm::Views::Navigation {

LinksGroupView::LinksGroupView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    auto* block = Markup::Panel(this, {"NavigationLinksBlock"});
    auto* outer = Markup::Vertical(this);
    outer->addWidget(block, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* stack = Markup::Horizontal(block);
    for (const QString& content : {QStringLiteral("НАШ САЙТ"), QStringLiteral("ЛИЧНЫЙ КАБИНЕТ"),
                                   QStringLiteral("МАГАЗИН"), QStringLiteral("WIKI")}) {
        if (!buttons_.isEmpty())
            stack->addSpacing(30); // the link's left margin
        buttons_.append(Markup::Button(block, content, {"LinkButton", "TransparentButton"}));
        stack->addWidget(buttons_.back());
    }

    SetDataContext(ServiceLocator::GetService<ViewModels::Navigation::LinksGroupViewModel>());
    Bind::Command(buttons_[0], ViewModel()->OpenWebsiteCommand());
    Bind::Command(buttons_[1], ViewModel()->OpenAccountCommand());
    Bind::Command(buttons_[2], ViewModel()->OpenShopCommand());
    Bind::Command(buttons_[3], ViewModel()->OpenWikiCommand());
}

} // namespace Launcher::Zelm::Views::Navigation

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::Navigation::LinksGroupView)
