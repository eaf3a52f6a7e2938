#include "Launcher.Zelm/Views/MainWindow.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/ContentView.h"
#include "Launcher.Zelm/Views/FooterView.h"
#include "Launcher.Zelm/Views/HeaderView.h"
#include "Launcher.Zelm/Views/Markup.h"
#include "Launcher.Zelm/Views/NavigationView.h"

#include <QBoxLayout>
#include <QFrame>
#include <QIcon>

#include <numeric>

namespace Launcher::Zelm::Views {

MainWindow::MainWindow()
{
    WhenActivated();

    setWindowIcon(QIcon(QStringLiteral(":/Assets/emblem.png")));
    setWindowTitle(QStringLiteral("Launcher.Zelm"));
    setFixedSize(WindowWidth, WindowHeight);

    // The rows' grid is placed, not laid out by the window, so it keeps its full height and the
    // window cuts it off.
    auto* grid = Markup::Panel(this);
    grid->setGeometry(0, 0, WindowWidth, std::accumulate(RowHeights.begin(), RowHeights.end(), 0));
    auto* rows = Markup::Vertical(grid);
    header_ = new HeaderView(grid);
    separator_ = Markup::Panel(grid, {"HorizontalSeparator"});
    navigation_ = new NavigationView(grid);
    content_ = new ContentView(grid);
    footer_ = new FooterView(grid);
    const std::array<QWidget*, 5> children{header_, separator_, navigation_, content_, footer_};
    for (std::size_t row = 0; row < children.size(); ++row) {
        children[row]->setFixedHeight(RowHeights[row]);
        rows->addWidget(children[row]);
    }

    SetDataContext(ServiceLocator::GetService<ViewModels::MainWindowViewModel>());
}

} // namespace Launcher::Zelm::Views

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::MainWindow)
