#pragma once

// The application's data template: turns a view model into its view. A fixed table of 13
// view-model and view pairs (exact types), else the view named by convention
// (Launcher.Zelm.ViewModels.XViewModel -> Launcher.Zelm.Views.XView, from Views::ViewTypeRegistry),
// else a "View not found: " text. UI thread.

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/ViewDeleter.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace Launcher::Zelm {

class ViewLocator {
public:
    struct Pair {
        const QMetaObject* ViewModelType;
        // CreateViewInstance for the view type.
        std::function<QWidget*()> CreateView;
        std::function<void(QWidget* view, const std::shared_ptr<QObject>& data)> SetDataContext;
    };

    // The view for data; never null, never an error. The caller owns the view.
    std::unique_ptr<QWidget> Build(const std::shared_ptr<QObject>& data) const;

    // True exactly for view models (ViewModelBase and what derives from it).
    bool Match(const QObject* data) const;

    // A view of the type: from the service container when it has one (errors there are ignored),
    // else from its constructor without arguments.
    template <class TView>
    static QWidget* CreateViewInstance()
    {
        try {
            if (auto provider = ServiceLocator::Provider())
                if (std::shared_ptr<TView> view = provider->template GetService<TView>())
                    if (QWidget* released = Views::ViewDeleter::Release(view))
                        return released;
        } catch (...) {
            // The container is only the first choice.
        }
        return new TView();
    }

    // The view named by convention with data as its context, or null.
    static QWidget* CreateViewByConvention(const std::shared_ptr<QObject>& data);

    // A centred text block: "View not found: " + message.
    static QWidget* CreateNotFoundView(const QString& message);

    // The 13 pairs, in order.
    static const std::vector<Pair>& Table();
};

} // namespace Launcher::Zelm
