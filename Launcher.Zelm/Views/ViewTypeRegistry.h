#pragma once

// The views that can be found by name, the way a managed program finds a type in its module.
// Each view registers itself in its own source file:
//
//   LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::HeaderView)
//
// under its full name with dots ("Launcher.Zelm.Views.HeaderView"). A view's registration runs
// when its object file is part of the program, which it is as soon as anything uses the view.

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Launcher::Zelm::Views {

class ViewTypeRegistry {
public:
    struct Entry {
        std::function<QWidget*()> Create;
        // Sets the view's data context; false when the data is not of the view's view-model type.
        std::function<bool(QWidget* view, const std::shared_ptr<QObject>& data)> SetDataContext;
    };

    ViewTypeRegistry() = delete;

    // A later registration of a name replaces an earlier one.
    static bool Register(const QString& fullName, Entry entry);
    // Exact, case-sensitive name.
    static std::optional<Entry> Find(const QString& fullName);

    // "Launcher::Zelm::Views::HeaderView" -> "Launcher.Zelm.Views.HeaderView".
    static QString FullName(const QMetaObject& type);

    template <class TView>
    static bool Register()
    {
        return Register(FullName(TView::staticMetaObject), Entry{
            [] { return static_cast<QWidget*>(new TView()); },
            [](QWidget* view, const std::shared_ptr<QObject>& data) {
                auto viewModel = std::dynamic_pointer_cast<typename TView::ViewModelType>(data);
                if (!viewModel)
                    return false;
                static_cast<TView*>(view)->SetDataContext(std::move(viewModel));
                return true;
            }});
    }
};

} // namespace Launcher::Zelm::Views

#define LAUNCHER_ZELM_REGISTER_VIEW_JOIN2(a, b) a##b
#define LAUNCHER_ZELM_REGISTER_VIEW_JOIN(a, b) LAUNCHER_ZELM_REGISTER_VIEW_JOIN2(a, b)
#define LAUNCHER_ZELM_REGISTER_VIEW(Type)                                                          \
    namespace {                                                                                    \
    [[maybe_unused]] const bool LAUNCHER_ZELM_REGISTER_VIEW_JOIN(viewRegistered_, __LINE__) =      \
        ::Launcher::Zelm::Views::ViewTypeRegistry::Register<Type>();                               \
    }
