#pragma once

// Views handed out by the service container live in a shared_ptr whose deleter is a ViewDeleter.
// Whoever puts such a view into a widget tree takes it out with Release: from then on the widget
// tree owns it and the shared_ptr no longer deletes it.
//
//   services.AddTransient<HeaderView>([](auto&) { return ViewDeleter::Create<HeaderView>(); });

#include <QWidget>

#include <memory>

namespace Launcher::Zelm::Views {

class ViewDeleter {
public:
    template <class TView>
    static std::shared_ptr<TView> Create()
    {
        return std::shared_ptr<TView>(new TView(), ViewDeleter());
    }

    // The view, now owned by the caller; null when the pointer is empty, is not from Create, or
    // is shared with anyone else.
    template <class T>
    static QWidget* Release(const std::shared_ptr<T>& view)
    {
        auto* deleter = std::get_deleter<ViewDeleter>(view);
        if (deleter == nullptr || view.use_count() != 1)
            return nullptr;
        *deleter->released_ = true;
        return view.get();
    }

    void operator()(QWidget* view) const
    {
        if (!*released_)
            delete view;
    }

private:
    std::shared_ptr<bool> released_ = std::make_shared<bool>(false);
};

} // namespace Launcher::Zelm::Views
