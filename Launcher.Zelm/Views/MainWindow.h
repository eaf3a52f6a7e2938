#pragma once

#include "Launcher.Zelm/ViewModels/MainWindowViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

#include <array>

namespace Launcher::Zelm::Views {

class ContentView;
class FooterView;
class HeaderView;
class NavigationView;

// The launcher's main window: 1100 x 731, not resizable, without system chrome, centred. Its rows
// (header, separator, navigation, content, footer) add up to 732 px, so the footer's last pixel
// row lies outside the window.
class MainWindow : public ReactiveWindow<ViewModels::MainWindowViewModel> {
    Q_OBJECT

public:
    static constexpr int WindowWidth = 1100;
    static constexpr int WindowHeight = 731;
    static constexpr std::array<int, 5> RowHeights{31, 1, 70, 537, 93};

    MainWindow();

    HeaderView* Header() const noexcept { return header_; }
    QWidget* Separator() const noexcept { return separator_; }
    NavigationView* Navigation() const noexcept { return navigation_; }
    ContentView* Content() const noexcept { return content_; }
    FooterView* Footer() const noexcept { return footer_; }

private:
    HeaderView* header_;
    QWidget* separator_;
    NavigationView* navigation_;
    ContentView* content_;
    FooterView* footer_;
};

} // namespace Launcher::Zelm::Views
