#pragma once

#include "Launcher.Zelm/Views/ViewActivation.h"

#include <QWidget>

#include <memory>

namespace Launcher::Zelm::Views {

// A window or user control of its view-model type. A view is built in this order: the base
// construction, WhenActivated() (which makes it activatable), its element tree, then
// SetDataContext with a new view model of its own.
template <class TViewModel>
class ReactiveView : public QWidget {
public:
    using ViewModelType = TViewModel;

    explicit ReactiveView(QWidget* parent = nullptr, Qt::WindowFlags flags = {}) : QWidget(parent, flags) {}

    const std::shared_ptr<TViewModel>& ViewModel() const noexcept { return viewModel_; }

    void SetDataContext(std::shared_ptr<TViewModel> viewModel)
    {
        viewModel_ = std::move(viewModel);
        if (activation_)
            activation_->DataContextChanged();
    }

protected:
    void WhenActivated()
    {
        activation_ = new ViewActivation(this, [this]() -> Reactive::ViewModelActivator* {
            if constexpr (requires(TViewModel& vm) { vm.Activator(); })
                return viewModel_ ? &viewModel_->Activator() : nullptr;
            else
                return nullptr;
        });
    }

private:
    std::shared_ptr<TViewModel> viewModel_;
    ViewActivation* activation_ = nullptr;
};

template <class TViewModel>
class ReactiveUserControl : public ReactiveView<TViewModel> {
public:
    using ReactiveView<TViewModel>::ReactiveView;
};

// A top-level view; its window flags are the view's own.
template <class TViewModel>
class ReactiveWindow : public ReactiveView<TViewModel> {
public:
    using ReactiveView<TViewModel>::ReactiveView;
};

} // namespace Launcher::Zelm::Views
