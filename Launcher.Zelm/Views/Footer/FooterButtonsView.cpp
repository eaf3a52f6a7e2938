#include "Launcher.Zelm/Views/Footer/FooterButtonsView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Markup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPushButton>

namespace Launcher::Zelm::Views::Footer {

FooterButtonsView::FooterButtonsView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    auto* block = Markup::Panel(this, {"FooterButtonsBlock"});
    Markup::Vertical(this)->addWidget(block);
    auto* stack = Markup::Horizontal(block);
    settings_ = Markup::Button(block, {}, {"SettingsButton"});
    play_ = Markup::Button(block, QStringLiteral("ИГРАТЬ"), {"PlayButton", "PrimaryButton"});
    signIn_ = Markup::Button(block, QStringLiteral("ВОЙТИ"), {"PlayButton", "PrimaryButton"});
    stack->addWidget(settings_);
    stack->addWidget(play_);
    stack->addWidget(signIn_);

    SetDataContext(ServiceLocator::GetService<ViewModels::Footer::FooterButtonsViewModel>());
    Bind::Command(settings_, ViewModel()->SettingsCommand());
    Bind::Visible(play_, ViewModel()->bindableIsAuthenticated());
    Bind::Command(play_, ViewModel()->PlayCommand());
    Bind::VisibleUnless(signIn_, ViewModel()->bindableIsAuthenticated());
    Bind::Command(signIn_, ViewModel()->OpenAuthFormCommand());
}

} // namespace Launcher::Zelm::Views::Footer

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::Footer::FooterButtonsView)
