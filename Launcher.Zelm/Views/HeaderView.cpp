#include "Launcher.Zelm/Views/HeaderView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Markup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace Launcher::Zelm::Views {

HeaderView::HeaderView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    headerBlock_ = Markup::Panel(this, {"HeaderBlock"});
    Markup::Vertical(this)->addWidget(headerBlock_);
    headerBlock_->installEventFilter(this);

    // One cell: the title 10 px in from the left, the minimise button 9 px from the top and 32 px
    // from the right edge, the close button 9 px from the top and right edges.
    auto* cell = Markup::Grid(headerBlock_);
    title_ = Markup::Text(headerBlock_, {}, {"HeaderTitle"});
    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(10, 0, 0, 0);
    titleRow->addWidget(title_);
    cell->addLayout(titleRow, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);

    collapseButton_ = Markup::Button(headerBlock_, {}, {"CollapseButton", "TransparentButton"});
    closeButton_ = Markup::Button(headerBlock_, {}, {"CloseButton", "TransparentButton"});
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 9, 9, 0);
    buttons->setSpacing(0);
    buttons->addWidget(collapseButton_, 0, Qt::AlignTop);
    buttons->addSpacing(32 - 9 - 12);
    buttons->addWidget(closeButton_, 0, Qt::AlignTop);
    cell->addLayout(buttons, 0, 0, Qt::AlignRight | Qt::AlignTop);

    SetDataContext(ServiceLocator::GetService<ViewModels::HeaderViewModel>());
    Bind::Text(title_, ViewModel()->Title());
    Bind::Command(collapseButton_, ViewModel()->MinimizeCommand());
    Bind::Command(closeButton_, ViewModel()->CloseCommand());
}

bool HeaderView::eventFilter(QObject* watched, QEvent* event)
{
    // The second press of a double click comes as a double-click event: it starts the move too.
    if (watched == headerBlock_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        OnHeaderPointerPressed(watched, static_cast<QMouseEvent*>(event));
    return false;
}

void HeaderView::OnHeaderPointerPressed(QObject* /*sender*/, QMouseEvent* event)
{
    auto* viewModel = ViewModel().get();
    // Without a view model there is no command to run, so the press is dropped.
    if (viewModel == nullptr)
        return;
    // buttons() is the set held down at this moment, including the button that caused the event,
    // so a right press alone stops here.
    if (!event->buttons().testFlag(Qt::LeftButton))
        return;
    viewModel->BeginMoveDragCommand()->Execute(Models::PointerPressedArgs{event->globalPosition()});
}

} // namespace Launcher::Zelm::Views

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::HeaderView)
