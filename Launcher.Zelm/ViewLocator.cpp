/*
 * Finds and builds the widget that shows a view model. Build first looks for the model's exact
 * class in a fixed table; without a hit it derives a view name from the class name and asks the
 * view type registry. Either way the view is created first and then given the model as its data
 * context. A null model, a failure in a table pair or a class without a view gives a label with a
 * message instead.
 */
#include "Launcher.Zelm/ViewLocator.h"

#include "Launcher.Zelm/ViewModels/Content/AuthFormViewModel.h"
#include "Launcher.Zelm/ViewModels/Content/SettingsFormViewModel.h"
#include "Launcher.Zelm/ViewModels/ContentViewModel.h"
#include "Launcher.Zelm/ViewModels/Footer/FooterButtonsViewModel.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"
#include "Launcher.Zelm/ViewModels/HeaderViewModel.h"
#include "Launcher.Zelm/ViewModels/MainWindowViewModel.h"
#include "Launcher.Zelm/ViewModels/MessageWindowViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/LanguageBlockViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/LinksGroupViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/SocialGroupViewModel.h"
#include "Launcher.Zelm/ViewModels/Navigation/UserBlockViewModel.h"
#include "Launcher.Zelm/ViewModels/NavigationViewModel.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"
#include "Launcher.Zelm/Views/Content/AuthFormView.h"
#include "Launcher.Zelm/Views/Content/SettingsFormView.h"
#include "Launcher.Zelm/Views/ContentView.h"
#include "Launcher.Zelm/Views/Footer/FooterButtonsView.h"
#include "Launcher.Zelm/Views/FooterView.h"
#include "Launcher.Zelm/Views/HeaderView.h"
#include "Launcher.Zelm/Views/MainWindow.h"
#include "Launcher.Zelm/Views/MessageWindow.h"
#include "Launcher.Zelm/Views/Navigation/LanguageBlockView.h"
#include "Launcher.Zelm/Views/Navigation/LinksGroupView.h"
#include "Launcher.Zelm/Views/Navigation/SocialGroupView.h"
#include "Launcher.Zelm/Views/Navigation/UserBlockView.h"
#include "Launcher.Zelm/Views/NavigationView.h"
#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include <QLabel>

#include <exception>

namespace Launcher::Zelm {

namespace {

// Hides both types behind functions of one common signature, so that a single table can hold all
// pairs. The casts are unchecked: they rely on Build passing a model whose meta-object equals that
// of TViewModel, and the widget made by the same pair. TViewModel needs its own Q_OBJECT, since
// otherwise staticMetaObject is that of its base class and the pair would match the base.
template <class TViewModel, class TView>
ViewLocator::Pair MakePair()
{
    return ViewLocator::Pair{
        &TViewModel::staticMetaObject, [] { return ViewLocator::CreateViewInstance<TView>(); },
        [](QWidget* view, const std::shared_ptr<QObject>& data) {
            static_cast<TView*>(view)->SetDataContext(std::static_pointer_cast<TViewModel>(data));
        }};
}

// The class name after its last "::": "A::B::HeaderViewModel" gives "HeaderViewModel", and a name
// without a namespace is returned whole.
QString ShortName(const QObject& data)
{
    const QString name = QString::fromLatin1(data.metaObject()->className());
    const qsizetype separator = name.lastIndexOf(QStringLiteral("::"));
    return separator < 0 ? name : name.mid(separator + 2);
}

// The part before the last "::", written with dots as the registry lookup needs it:
// "A::B::HeaderViewModel" gives "A.B". Empty for a class outside any namespace.
QString Namespace(const QObject& data)
{
    const QString name = QString::fromLatin1(data.metaObject()->className());
    const qsizetype separator = name.lastIndexOf(QStringLiteral("::"));
    return separator < 0 ? QString() : name.left(separator).replace(QStringLiteral("::"), QStringLiteral("."));
}

QString ErrorMessage(const std::exception_ptr& error)
{
    try {
        // The pointer must not be null, as rethrow_exception requires; Build passes the exception
        // it is handling.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

const std::vector<ViewLocator::Pair>& ViewLocator::Table()
{
    namespace VM = ViewModels;
    namespace V = Views;
    // Each view model class appears once and is compared exactly, so the order does not affect the
    // result. The two windows depend on their rows: by convention the name sought would be
    // "MainWindowView", while the class is MainWindow.
    static const std::vector<Pair> table{
        MakePair<VM::MainWindowViewModel, V::MainWindow>(),
        MakePair<VM::MessageWindowViewModel, V::MessageWindow>(),
        MakePair<VM::HeaderViewModel, V::HeaderView>(),
        MakePair<VM::FooterViewModel, V::FooterView>(),
        MakePair<VM::Footer::FooterButtonsViewModel, V::Footer::FooterButtonsView>(),
        MakePair<VM::NavigationViewModel, V::NavigationView>(),
        MakePair<VM::Navigation::LinksGroupViewModel, V::Navigation::LinksGroupView>(),
        MakePair<VM::Navigation::SocialGroupViewModel, V::Navigation::SocialGroupView>(),
        MakePair<VM::Navigation::LanguageBlockViewModel, V::Navigation::LanguageBlockView>(),
        MakePair<VM::Navigation::UserBlockViewModel, V::Navigation::UserBlockView>(),
        MakePair<VM::ContentViewModel, V::ContentView>(),
        MakePair<VM::Content::AuthFormViewModel, V::Content::AuthFormView>(),
        MakePair<VM::Content::SettingsFormViewModel, V::Content::SettingsFormView>(),
    };
    return table;
}

bool ViewLocator::Match(const QObject* data) const
{
    // The cast gives null for a null pointer, so null does not match; classes derived from
    // ViewModelBase do.
    return qobject_cast<const ViewModels::ViewModelBase*>(data) != nullptr;
}

std::unique_ptr<QWidget> ViewLocator::Build(const std::shared_ptr<QObject>& data) const
{
    if (!data)
        return std::unique_ptr<QWidget>(CreateNotFoundView(QStringLiteral("ViewModel is null")));

    for (const Pair& pair : Table()) {
        // Compares the exact class: a subclass of a listed view model finds no row and goes on to
        // the naming convention.
        if (data->metaObject() != pair.ViewModelType)
            continue;
        try {
            // Owned before the data context is set, so the widget is freed if that step throws.
            std::unique_ptr<QWidget> view(pair.CreateView());
            pair.SetDataContext(view.get(), data);
            return view;
        } catch (...) {
            // A failed pair ends the search here; the convention is not tried after it.
            return std::unique_ptr<QWidget>(CreateNotFoundView(
                QStringLiteral("Error creating view for ") + ShortName(*data) + QStringLiteral(": ") +
                ErrorMessage(std::current_exception())));
        }
    }

    // The raw pointer comes with ownership, which is taken over at once.
    if (QWidget* view = CreateViewByConvention(data))
        return std::unique_ptr<QWidget>(view);
    return std::unique_ptr<QWidget>(CreateNotFoundView(QStringLiteral("No view found for ") + ShortName(*data)));
}

QWidget* ViewLocator::CreateViewByConvention(const std::shared_ptr<QObject>& data)
{
    try {
        QString name = ShortName(*data);
        // Nine is the length of "ViewModel": "AuthFormViewModel" becomes "AuthForm" and then
        // "AuthFormView". A name without that ending just gets "View" added.
        if (name.endsWith(QStringLiteral("ViewModel")))
            name.chop(9);
        name += QStringLiteral("View");
        // The namespace moves along with the name: "Launcher.Zelm.ViewModels.Content" becomes
        // "Launcher.Zelm.Views.Content", and the view is sought as
        // "Launcher.Zelm.Views.Content.AuthFormView".
        const QString fullName = Namespace(*data).replace(QStringLiteral("ViewModels"), QStringLiteral("Views")) +
                                 QStringLiteral(".") + name;

        const auto entry = Views::ViewTypeRegistry::Find(fullName);
        if (!entry)
            return nullptr;
        std::unique_ptr<QWidget> view(entry->Create());
        // On false the new widget is destroyed on return and the model counts as having no view.
        if (!entry->SetDataContext(view.get(), data))
            return nullptr;
        return view.release();
    } catch (...) {
        // An exception counts as no match, so Build shows its "No view found" label without the
        // exception's text.
        return nullptr;
    }
}

QWidget* ViewLocator::CreateNotFoundView(const QString& message)
{
    // Created without a parent, so the caller owns the label.
    auto* text = new QLabel(QStringLiteral("View not found: ") + message);
    text->setAlignment(Qt::AlignCenter);
    return text;
}

} // namespace Launcher::Zelm
