#include "Launcher.Zelm/Views/Navigation/UserBlockView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Markup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace Launcher::Zelm::Views::Navigation {

UserBlockView::UserBlockView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    auto* block = Markup::Panel(this, {"NavigationUserBlock"});
    Markup::Vertical(this)->addWidget(block, 0, Qt::AlignVCenter);

    auto* stack = Markup::Panel(block);
    auto* stackLayout = Markup::Horizontal(stack);
    stackLayout->setContentsMargins(20, 0, 20, 0);
    Markup::Vertical(block)->addWidget(stack, 0, Qt::AlignLeft | Qt::AlignVCenter);

    stackLayout->addWidget(Markup::Image(stack, QStringLiteral(":/Assets/Icons/avatar.png"), {"UserAvatar"}), 0, Qt::AlignVCenter);
    auto* info = Markup::Panel(stack, {"UserInfoBlock"});
    auto* infoLayout = Markup::Vertical(info);
    stackLayout->addWidget(info, 0, Qt::AlignVCenter);

    auto* nameRow = Markup::Panel(info);
    auto* nameLayout = Markup::Horizontal(nameRow);
    nameLayout->setContentsMargins(0, 2, 0, 0);
    userName_ = Markup::Text(nameRow, {}, {"UserName"});
    logoutButton_ = Markup::Button(nameRow, QStringLiteral("ВЫЙТИ"), {"LogoutButton"});
    loginButton_ = Markup::Button(nameRow, QStringLiteral("ВОЙТИ"), {"PrimaryButton"});
    nameLayout->addWidget(userName_, 0, Qt::AlignVCenter);
    nameLayout->addWidget(logoutButton_, 0, Qt::AlignVCenter);
    nameLayout->addWidget(loginButton_, 0, Qt::AlignVCenter);
    infoLayout->addWidget(nameRow, 0, Qt::AlignLeft | Qt::AlignVCenter);
    userEmail_ = Markup::Text(info, {}, {"UserEmail"});
    infoLayout->addWidget(userEmail_, 0, Qt::AlignLeft);

    SetDataContext(ServiceLocator::GetService<ViewModels::Navigation::UserBlockViewModel>());
    Bind::Text(userName_, ViewModel()->bindableUserName());
    Bind::Text(userEmail_, ViewModel()->bindableUserEmail());
    Bind::VisibleUnless(logoutButton_, ViewModel()->bindableIsLoginVisible());
    Bind::Command(logoutButton_, ViewModel()->LogoutCommand());
    Bind::Visible(loginButton_, ViewModel()->bindableIsLoginVisible());
    Bind::Command(loginButton_, ViewModel()->LoginCommand());
}

} // namespace Launcher::Zelm::Views::Navigation

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::Navigation::UserBlockView)
