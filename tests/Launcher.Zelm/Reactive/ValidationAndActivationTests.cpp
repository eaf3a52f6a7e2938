#include "Launcher.Zelm/Reactive/ReactiveValidationObject.h"
#include "Launcher.Zelm/Reactive/ViewModelActivator.h"
#include "Launcher.Zelm/ViewModels/MessageWindowViewModel.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include <QProperty>

#include <gtest/gtest.h>

namespace {

using namespace Launcher::Zelm::Reactive;
using Launcher::Zelm::ViewModels::MessageWindowViewModel;
using Launcher::Zelm::ViewModels::ViewModelBase;

class Form : public ReactiveValidationObject {
public:
    Form()
    {
        // The two Name rules cannot fail together: an empty name has size 0, which is below 4.
        // GetErrors("Name") therefore holds one entry at most.
        AddValidationRule("Name", [this] { return !name.value().isEmpty(); }, "empty");
        AddValidationRule("Name", [this] { return name.value().size() < 4; }, "long");
        AddValidationRule("Code", [this] { return code.value() > 0; }, "code");
    }
    QProperty<QString> name;
    // Starts at 1, so that in a new form the Code rule passes and only Name is invalid.
    QProperty<int> code{1};
};

TEST(ReactiveValidationObjectTests, RulesFollowTheirPropertiesAndAnnounceChangedErrors)
{
    Form form;
    std::vector<QString> announced;
    QObject::connect(&form, &ReactiveValidationObject::ErrorsChanged, [&](const QString& p) { announced.push_back(p); });

    EXPECT_FALSE(form.IsValid());
    EXPECT_EQ(form.GetErrors("Name"), QStringList{"empty"});
    EXPECT_TRUE(form.GetErrors("Code").isEmpty());

    form.name = "abc";
    EXPECT_TRUE(form.IsValid());
    form.name = "abcdef";
    EXPECT_EQ(form.GetErrors("Name"), QStringList{"long"});
    form.code = 0;
    EXPECT_EQ(form.GetErrors("Code"), QStringList{"code"});
    EXPECT_FALSE(form.IsValid());
    // One entry for each assignment: "abc" clears the Name error, "abcdef" raises the other one,
    // and 0 raises the Code error.
    EXPECT_EQ(announced, (std::vector<QString>{"Name", "Name", "Code"}));
}

class CountingViewModel : public ViewModelBase {
public:
    int activations = 0;

protected:
    void OnActivated() override { ++activations; }
};

TEST(ViewModelBaseTests, TheFirstDeactivationDisposesTheSubscriptionsForGood)
{
    CountingViewModel vm;
    int disposed = 0;
    vm.Disposables().Add([&] { ++disposed; });

    auto first = vm.Activator().Activate();
    EXPECT_EQ(vm.activations, 1);
    auto nested = vm.Activator().Activate(); // a second view: the blocks ran already
    EXPECT_EQ(vm.activations, 1);
    // One of two activations ends here, so the subscriptions stay; they go when the last one ends.
    nested.Dispose();
    EXPECT_EQ(disposed, 0);
    first.Dispose();
    EXPECT_EQ(disposed, 1);
    EXPECT_TRUE(vm.Disposables().IsDisposed());

    auto again = vm.Activator().Activate();
    EXPECT_EQ(vm.activations, 2);
    vm.Disposables().Add([&] { ++disposed; }); // disposed at once: the set stays disposed
    EXPECT_EQ(disposed, 2);
}

TEST(MessageWindowViewModelTests, CloseRunsTheCallbackWhenThereIsOne)
{
    int closed = 0;
    MessageWindowViewModel withCallback("Текст", [&] { ++closed; });
    EXPECT_EQ(withCallback.Message(), "Текст");
    ASSERT_TRUE(withCallback.CloseCommand()->CanExecute());
    withCallback.CloseCommand()->Execute();
    EXPECT_EQ(closed, 1);

    MessageWindowViewModel without("x");
    // Without a callback the command must still run and simply do nothing.
    EXPECT_NO_THROW(without.CloseCommand()->Execute());
}

} // namespace
