#include "Launcher.Zelm/Reactive/DecimalMetaType.h"
#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/ReactiveView.h"

#include "Support/EventLoop.h"

#include <QLabel>
#include <QLineEdit>
#include <QProperty>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>
#include <vector>

namespace {

using Launcher::Zelm::Reactive::ReactiveCommand;
using Launcher::Zelm::ViewModels::ViewModelBase;
using Launcher::Zelm::Views::Bind;
using Launcher::Zelm::Views::ReactiveUserControl;
using Launcher::Zelm::Views::ReactiveWindow;
using Updater::Core::Common::Decimal;

class SampleViewModel : public ViewModelBase {
public:
    SampleViewModel()
    {
        // The callback holds the count: ~ViewModelBase may dispose the set after these members are gone.
        Disposables().Add([count = disposedCount] { ++*count; });
        // enabled starts false, so Go cannot run until a test sets it to true. Both lambdas read
        // members through this.
        Go = ReactiveCommand<>::Create([this] { ++runs; }, [this] { return enabled.value(); }, this);
    }

    int activations = 0;
    // Member initializers run before the constructor body, so the pointer is already set when the
    // dispose callback copies it.
    std::shared_ptr<int> disposedCount = std::make_shared<int>(0);
    int runs = 0;
    QProperty<QString> text{QStringLiteral("first")};
    QProperty<bool> enabled{false};
    QProperty<bool> hidden{false};
    QProperty<Decimal> value{Decimal(0)};
    ReactiveCommand<>* Go;

protected:
    void OnActivated() override { ++activations; }
};

class ChildView : public ReactiveUserControl<SampleViewModel> {
public:
    explicit ChildView(QWidget* parent = nullptr) : ReactiveUserControl(parent)
    {
        WhenActivated();
        SetDataContext(std::make_shared<SampleViewModel>());
    }
};

class SampleWindow : public ReactiveWindow<SampleViewModel> {
public:
    SampleWindow()
    {
        WhenActivated();
        auto* layout = new QVBoxLayout(this);
        child = new ChildView(this);
        label = new QLabel(this);
        edit = new QLineEdit(this);
        button = new QPushButton(this);
        layout->addWidget(child);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(button);
        child->hide(); // a hidden child view is still attached to its window
        SetDataContext(std::make_shared<SampleViewModel>());
        // QBindable keeps the address of the property, so the data context must be set before any
        // of these bindings is made.
        Bind::Text(label, QBindable<QString>(&ViewModel()->text));
        // Shares one property with the label, so typing here reaches the label through the view
        // model.
        Bind::TwoWayText(edit, QBindable<QString>(&ViewModel()->text));
        Bind::VisibleUnless(label, QBindable<bool>(&ViewModel()->hidden));
        Bind::Command(button, ViewModel()->Go);
    }

    ChildView* child;
    QLabel* label;
    QLineEdit* edit;
    QPushButton* button;
};

TEST(ViewActivationTests, ShowingAWindowActivatesItsViewsAndClosingItDeactivatesThem)
{
    SampleWindow window;
    auto vm = window.ViewModel();
    auto childVm = window.child->ViewModel();
    EXPECT_EQ(vm->activations, 0);

    window.show();
    EXPECT_EQ(vm->activations, 1);
    EXPECT_EQ(childVm->activations, 1);

    window.close();
    // The window is still in scope here, so these counts come from closing it and not from its
    // destructor.
    EXPECT_EQ(*vm->disposedCount, 1);
    EXPECT_EQ(*childVm->disposedCount, 1);
    EXPECT_TRUE(vm->Disposables().IsDisposed());
}

TEST(ViewActivationTests, AViewAddedToAnOpenWindowIsActivatedAndDeactivatedWhenDestroyed)
{
    // A plain QWidget as host shows that the child does not depend on a reactive window for its
    // activation.
    QWidget window;
    window.show();
    auto* child = new ChildView();
    auto vm = child->ViewModel();
    EXPECT_EQ(vm->activations, 0);
    // The child is never shown, so joining an open window is enough to activate it.
    child->setParent(&window);
    EXPECT_EQ(vm->activations, 1);
    delete child;
    EXPECT_EQ(*vm->disposedCount, 1);
}

TEST(BindTests, TextVisibilityAndCommandFollowTheViewModelAndEditsFlowBack)
{
    SampleWindow window;
    window.show();
    auto vm = window.ViewModel();

    EXPECT_EQ(window.label->text(), "first");
    EXPECT_EQ(window.edit->text(), "first");
    vm->text = "second";
    EXPECT_EQ(window.label->text(), "second");

    // Without clearing, the typed keys would be added to the text already in the edit.
    window.edit->clear();
    QTest::keyClicks(window.edit, "typed");
    EXPECT_EQ(vm->text.value(), "typed");
    EXPECT_EQ(window.label->text(), "typed");

    // isVisible() also depends on the ancestors, so this holds only because the window was shown
    // first.
    EXPECT_TRUE(window.label->isVisible());
    vm->hidden = true;
    EXPECT_FALSE(window.label->isVisible());

    EXPECT_FALSE(window.button->isEnabled());
    vm->enabled = true;
    EXPECT_TRUE(window.button->isEnabled());
    QTest::mouseClick(window.button, Qt::LeftButton);
    EXPECT_EQ(vm->runs, 1);
}

TEST(BindTests, TwoWayValueBindsADoubleToADecimalWithoutEchoes)
{
    // ctest runs this test a second time in a comma-decimal locale (ru_RU.UTF-8), which the
    // application applies from the environment.
    if (qEnvironmentVariableIsSet("LAUNCHER_TEST_COMMA_DECIMAL")) {
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }

    QWidget owner;
    QProperty<double> barValue{0.0};
    QProperty<Decimal> vmValue{Decimal(0)};
    int vmChanges = 0;
    auto counter = vmValue.addNotifier([&] { ++vmChanges; });
    Bind::TwoWayValue(&owner, QBindable<double>(&barValue), QBindable<Decimal>(&vmValue));

    int expectedChanges = 0;
    for (const auto& [text, number] : std::vector<std::pair<std::string, double>>{{"37.5", 37.5}, {"0.1", 0.1}, {"99.9", 99.9}}) {
        SCOPED_TRACE(text);
        vmValue = Decimal::Parse(text);
        EXPECT_DOUBLE_EQ(barValue.value(), number);
        EXPECT_EQ(vmValue.value(), Decimal::Parse(text));
        EXPECT_EQ(vmChanges, ++expectedChanges);
    }

    barValue = 50.0;
    EXPECT_EQ(vmValue.value(), Decimal(50));
    EXPECT_EQ(vmChanges, ++expectedChanges);
}

} // namespace
