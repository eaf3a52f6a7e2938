#include "Launcher.Zelm/Views/Navigation/LanguageBlockView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/ContentButton.h"
#include "Launcher.Zelm/Views/Markup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>

namespace Launcher::Zelm::Views::Navigation {

LanguageBlockView::LanguageBlockView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    auto* block = Markup::Panel(this, {"NavigationLangsBlock"});
    Markup::Vertical(this)->addWidget(block, 0, Qt::AlignCenter);
    button_ = new ContentButton({"LanguageButton", "TransparentButton"}, block);
    Markup::Vertical(block)->addWidget(button_, 0, Qt::AlignCenter);

    // The flag lies inside its frame: both in one 22 x 18 cell, the frame first.
    auto* content = button_->Content();
    auto* stack = Markup::Horizontal(content);
    auto* flag = Markup::Panel(content);
    flag->setFixedSize(22, 18);
    auto* flagCell = Markup::Grid(flag);
    flagBorder_ = Markup::Image(flag, {}, {"FlagBorder"});
    flagIcon_ = Markup::Image(flag, {}, {"FlagIcon"});
    flagCell->addWidget(flagBorder_, 0, 0);
    flagCell->addWidget(flagIcon_, 0, 0, Qt::AlignCenter);
    text_ = Markup::Text(content, {}, {"LanguageText"});
    stack->addWidget(flag);
    stack->addWidget(text_, 0, Qt::AlignVCenter);

    SetDataContext(ServiceLocator::GetService<ViewModels::Navigation::LanguageBlockViewModel>());
    Bind::Image(flagIcon_, ViewModel()->bindableCurrentFlag());
    Bind::Text(text_, ViewModel()->bindableCurrentLanguage());
    Bind::Command(button_, ViewModel()->ChangeLanguageCommand());
}

} // namespace Launcher::Zelm::Views::Navigation

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::Navigation::LanguageBlockView)
