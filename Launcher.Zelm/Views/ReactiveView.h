#pragma once

#include "Launcher.Zelm/Views/ViewActivation.h"
#include "Launcher.Zelm/Views/Window.h"

#include <QWidget>

#include <memory>

namespace Launcher::Zelm::Views {

// A window or user control of its view-model type. A view is built in this order: the base
// construction, WhenActivated() (which makes it activatable), its element tree, then
// SetDataContext with a new view model of its own. TBase is the widget class it is made of.
template <class TViewModel, class TBase = QWidget>
class ReactiveView : public TBase {
public:
    using ViewModelType = TViewModel;

    explicit ReactiveView(QWidget* parent = nullptr, Qt::WindowFlags flags = {}) : TBase(parent, flags) {}

    const std::shared_ptr<TViewModel>& ViewModel() const noexcept { return viewModel_; }

    void SetDataContext(std::shared_ptr<TViewModel> viewModel)
    {
        viewModel_ = std::move(viewModel);
        if (activation_)
            activation_->DataContextChanged();
        OnDataContextChanged();
    }

protected:
    // For a view that is given its data context after construction and binds to it then.
    virtual void OnDataContextChanged() {}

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

// A top-level view: a launcher Window (frameless, styled as every window), parented to its owner.
template <class TViewModel>
class ReactiveWindow : public ReactiveView<TViewModel, Window> {
public:
    using ReactiveView<TViewModel, Window>::ReactiveView;
};

} // namespace Launcher::Zelm::Views
