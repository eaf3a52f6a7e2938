#pragma once

#include "Launcher.Zelm/ViewModels/NavigationViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

namespace Launcher::Zelm::Views {

namespace Navigation {
class LanguageBlockView;
class LinksGroupView;
class SocialGroupView;
class UserBlockView;
} // namespace Navigation

// The navigation bar: emblem, links, social buttons, launcher language and user block, with
// vertical separators between them. Binds nothing; its parts have view models of their own.
class NavigationView : public ReactiveUserControl<ViewModels::NavigationViewModel> {
    Q_OBJECT

public:
    explicit NavigationView(QWidget* parent = nullptr);

    Navigation::LinksGroupView* Links() const noexcept { return links_; }
    Navigation::SocialGroupView* Socials() const noexcept { return socials_; }
    Navigation::LanguageBlockView* Language() const noexcept { return language_; }
    Navigation::UserBlockView* User() const noexcept { return user_; }

private:
    Navigation::LinksGroupView* links_;
    Navigation::SocialGroupView* socials_;
    Navigation::LanguageBlockView* language_;
    Navigation::UserBlockView* user_;
};

} // namespace Launcher::Zelm::Views
