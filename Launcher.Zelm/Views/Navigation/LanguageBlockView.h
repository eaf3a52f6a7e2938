/*
 * Couples a Qt user control to LanguageBlockViewModel and keeps raw pointers to the four widgets
 * it is made of. The accessors are const but hand out mutable widgets, so a caller can change them
 * directly.
 */
#pragma once

#include "Launcher.Zelm/ViewModels/Navigation/LanguageBlockViewModel.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

// Only pointers to this type appear here; code that calls into the widgets needs the full header.
class QLabel;

namespace Launcher::Zelm::Views {
class ContentButton;
}

namespace Launcher::Zelm::Views::Navigation {

// The launcher-language button: the flag in its frame and the language code.
class LanguageBlockView : public ReactiveUserControl<ViewModels::Navigation::LanguageBlockViewModel> {
    Q_OBJECT

public:
    explicit LanguageBlockView(QWidget* parent = nullptr);

    ContentButton* LanguageButton() const noexcept { return button_; }
    QLabel* FlagBorder() const noexcept { return flagBorder_; }
    QLabel* FlagIcon() const noexcept { return flagIcon_; }
    QLabel* LanguageText() const noexcept { return text_; }

private:
    ContentButton* button_;
    QLabel* flagBorder_;
    QLabel* flagIcon_;
    QLabel* text_;
};

} // namespace Launcher::Zelm::Views::Navigation
