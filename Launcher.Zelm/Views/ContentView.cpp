#include "Launcher.Zelm/Views/ContentView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Content/AuthFormView.h"
#include "Launcher.Zelm/Views/Content/SettingsFormView.h"
#include "Launcher.Zelm/Views/Markup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>

namespace Launcher::Zelm::Views {

ContentView::ContentView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    block_ = Markup::Panel(this, {"ContentBlock"});
    Markup::Vertical(this)->addWidget(block_);
    auto* cell = Markup::Grid(block_);
    authPanel_ = Markup::Panel(block_);
    cell->addWidget(authPanel_, 0, 0);
    authForm_ = new Content::AuthFormView(authPanel_);
    Markup::Vertical(authPanel_)->addWidget(authForm_);
    settingsPanel_ = Markup::Panel(block_);
    cell->addWidget(settingsPanel_, 0, 0);
    settingsForm_ = new Content::SettingsFormView(settingsPanel_);
    Markup::Vertical(settingsPanel_)->addWidget(settingsForm_);

    SetDataContext(ServiceLocator::GetService<ViewModels::ContentViewModel>());
    Bind::Visible(authPanel_, ViewModel()->bindableIsAuthFormVisible());
    Bind::Visible(settingsPanel_, ViewModel()->bindableIsSettingsFormVisible());
}

} // namespace Launcher::Zelm::Views

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::ContentView)
