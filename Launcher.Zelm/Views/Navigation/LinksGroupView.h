#pragma once

#include "Launcher.Zelm/ViewModels/Navigation/LinksGroupViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

#include <QList>

class QPushButton;

namespace Launcher::Zelm::Views::Navigation {

// The four text links of the navigation bar.
class LinksGroupView : public ReactiveUserControl<ViewModels::Navigation::LinksGroupViewModel> {
    Q_OBJECT

public:
    explicit LinksGroupView(QWidget* parent = nullptr);

    // "НАШ САЙТ", "ЛИЧНЫЙ КАБИНЕТ", "МАГАЗИН", "WIKI".
    const QList<QPushButton*>& Buttons() const noexcept { return buttons_; }

private:
    QList<QPushButton*> buttons_;
};

} // namespace Launcher::Zelm::Views::Navigation
