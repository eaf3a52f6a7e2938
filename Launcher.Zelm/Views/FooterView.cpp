#include "Launcher.Zelm/Views/FooterView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Footer/FooterButtonsView.h"
#include "Launcher.Zelm/Views/Markup.h"
#include "Launcher.Zelm/Views/ProgressBar.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace Launcher::Zelm::Views {

FooterView::FooterView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    auto* block = Markup::Panel(this, {"FooterBlock"});
    Markup::Vertical(this)->addWidget(block, 0, Qt::AlignTop);
    auto* container = Markup::Panel(block, {"FooterContainer"});
    Markup::Vertical(block)->addWidget(container);
    auto* stack = Markup::Horizontal(container);

    progressBlock_ = Markup::Panel(container, {"ProgressBarBlock"});
    stack->addWidget(progressBlock_);
    auto* progressContainer = Markup::Panel(progressBlock_, {"ProgressBarContainer"});
    Markup::Vertical(progressBlock_)->addWidget(progressContainer);
    auto* columns = Markup::Grid(progressContainer);

    auto* info = Markup::Panel(progressContainer, {"ProgressInfoBlock"});
    columns->addWidget(info, 0, 0, Qt::AlignVCenter);
    columns->setColumnStretch(0, 1);
    auto* infoStack = Markup::Vertical(info);
    auto* header = Markup::Panel(info, {"ProgressHeader"});
    infoStack->addWidget(header);
    auto* headerColumns = Markup::Grid(header);
    progressText_ = Markup::Text(header, {}, {"ProgressText"});
    progressPercentage_ = Markup::Text(header, {}, {"ProgressPercentage"});
    headerColumns->addWidget(progressText_, 0, 0, Qt::AlignLeft);
    headerColumns->addWidget(progressPercentage_, 0, 1, Qt::AlignRight);
    headerColumns->setColumnStretch(0, 1);
    infoStack->addSpacing(9); // the info block's spacing
    progressBar_ = new Views::ProgressBar({"CustomProgressBar"}, info);
    progressBar_->SetMaximum(100);
    infoStack->addWidget(progressBar_);

    // Both buttons in one cell; only one of them is visible.
    updateButton_ = Markup::Button(progressContainer, QStringLiteral("ОБНОВИТЬ"), {"UpdateButton", "OutlineButton"});
    cancelButton_ = Markup::Button(progressContainer, QStringLiteral("ОТМЕНА"), {"UpdateButton", "OutlineButton"});
    columns->addWidget(updateButton_, 0, 1, Qt::AlignVCenter);
    columns->addWidget(cancelButton_, 0, 1, Qt::AlignVCenter);

    buttons_ = new Footer::FooterButtonsView(container);
    stack->addWidget(buttons_);

    SetDataContext(ServiceLocator::GetService<ViewModels::FooterViewModel>());
    Bind::Text(progressText_, ViewModel()->bindableProgressText());
    Bind::Text(progressPercentage_, ViewModel()->bindableProgressPercentage());
    Bind::TwoWayValue(progressBar_, progressBar_->bindableValue(), ViewModel()->bindableProgressValue(),
                      [viewModel = ViewModel().get()](const Updater::Core::Common::Decimal& value) {
                          viewModel->SetProgressValue(value);
                      });
    Bind::Visible(updateButton_, ViewModel()->bindableIsUpdateButtonVisible());
    Bind::Command(updateButton_, ViewModel()->UpdateCommand());
    Bind::VisibleUnless(cancelButton_, ViewModel()->bindableIsUpdateButtonVisible());
    Bind::Command(cancelButton_, ViewModel()->CancelCommand());
}

} // namespace Launcher::Zelm::Views

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::FooterView)
