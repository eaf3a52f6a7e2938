// The footer's decisions, phases and finish states against an updater whose runs and events the
// test controls (the runs against real servers are in FooterViewModelUpdateTests).

#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Messages/RequestFullCheckMessage.h"
#include "Launcher.Zelm/Messages/UpdateFinishedMessage.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/Reactive/DefaultExceptionHandler.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"

#include "Support/EventLoop.h"
#include "Support/HttpTestServer.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"

#include "Updater.Core/Platform/Utf8.h"

#include "UpdateRoadFakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Launcher::Zelm::Enums::PipelineState;
using Launcher::Zelm::Messages::BusyStateMessage;
using Launcher::Zelm::Messages::RequestFullCheckMessage;
using Launcher::Zelm::Messages::UpdateFinishedMessage;
using Launcher::Zelm::Messages::UpdaterInitializedMessage;
using Launcher::Zelm::Reactive::MessageBus;
using Launcher::Zelm::ViewModels::FooterViewModel;
using Updater::Core::Common::Decimal;
using Updater::Core::Logging::LogLevel;
using Updater::Core::Models::PipelineType;
using Updater::Core::Models::UpdaterEventType;
using namespace UpdateRoadTests;

namespace {

// Test fixture that joins one view model to the two fakes and a temporary folder. The model is
// built in the constructor body because it needs the other members, and it is declared last so
// that it is destroyed first, while the fakes and the folder still exist.
struct Footer {
    Footer()
    {
        vm = std::make_unique<FooterViewModel>(updater, versions, FooterViewModel::Options{folder.Path(), true});
    }

    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<FakeVersionService> versions = std::make_shared<FakeVersionService>();
    TestSupport::TempDir folder;
    std::unique_ptr<FooterViewModel> vm;
};

// One updater event as a table row. ProcessedSize is an increment, not a running total: check
// progress of 300 and then 100 against a total of 1000 ends at 40%. TotalSize matters on the
// check's start and on the finish of check or download, where it sizes the phase that opens.
struct Event {
    UpdaterEventType Type;
    PipelineType Pipeline;
    std::int64_t TotalSize;
    std::int64_t ProcessedSize;
};

constexpr auto Start = UpdaterEventType::PipelineStart;
constexpr auto Progress = UpdaterEventType::PipelineProgress;
constexpr auto Finish = UpdaterEventType::PipelineFinish;
constexpr auto Check = PipelineType::Check;
constexpr auto Download = PipelineType::Download;
constexpr auto Decompress = PipelineType::Decompress;
// The two ends of the 64-bit range feed the cases where summing increments would overflow.
constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();

// A run's events and the footer they must leave behind. Value is parsed as a decimal and compared
// exactly, while Percentage is the displayed text with the fraction cut off, so one row can hold
// 12.2 and 12%.
struct PhaseCase {
    const char* Name;
    std::vector<Event> Events;
    PipelineState State;
    const char* Value;
    const char* Percentage;
    const char* Text;
    // Rows that leave this out skip the log check; where it is given, the line must appear exactly
    // once.
    std::optional<std::string> DebugLine{};
};

} // namespace

TEST(FooterViewModelTests, StartsWithTheConfigurationTextAndNoRunAndRefusesNullServices)
{
    Footer f;
    EXPECT_EQ(f.vm->ProgressText(), QStringLiteral("Загрузка конфигурации..."));
    EXPECT_EQ(f.vm->ProgressPercentage(), QString());
    EXPECT_EQ(f.vm->ProgressValue(), Decimal(0));
    EXPECT_EQ(f.vm->PipelineState(), PipelineState::Idle);
    EXPECT_FALSE(f.vm->IsUpdateButtonEnabled());
    EXPECT_TRUE(f.vm->IsUpdateButtonVisible());
    // Before any initialisation the update command is locked together with its button, yet a full
    // check can already be started.
    EXPECT_FALSE(f.vm->UpdateCommand()->CanExecute());
    EXPECT_FALSE(f.vm->CancelCommand()->CanExecute());
    EXPECT_TRUE(f.vm->FullCheckCommand()->CanExecute());
    EXPECT_TRUE(f.vm->InitializationCommand()->CanExecute());

    // Each call passes one null beside one valid service, so the reported parameter name shows
    // which argument was refused.
    EXPECT_EQ(NullParameterOf([&] { FooterViewModel(nullptr, f.versions); }), "updaterService");
    EXPECT_EQ(NullParameterOf([&] { FooterViewModel(f.updater, nullptr); }), "versionService");
}

TEST(FooterViewModelTests, ThePercentageTextIsTheWholePartOfTheValue)
{
    Footer f;
    // The fraction is cut, not rounded (99.99 gives 99%), and values above 100 are not clamped
    // (103.5 gives 103%).
    const std::pair<const char*, const char*> cases[] = {
        {"37.9", "37%"}, {"100", "100%"}, {"103.5", "103%"}, {"0.0", "0%"}, {"99.99", "99%"}};
    for (const auto& [value, text] : cases) {
        // One footer takes all the values in turn, including the drop from 103.5 to 0.0. A direct
        // write may therefore lower the bar, unlike progress events, whose lower percentages are
        // not shown.
        f.vm->SetProgressValue(Decimal::Parse(value));
        EXPECT_EQ(f.vm->ProgressPercentage(), QString::fromUtf8(text)) << value;
    }
    // Written through the binding, as the view's progress bar does.
    f.vm->bindableProgressValue().setValue(Decimal::Parse("42.5"));
    EXPECT_EQ(f.vm->ProgressPercentage(), QStringLiteral("42%"));
}

TEST(FooterViewModelTests, PhasesAndPercentagesFollowTheEvents)
{
    // Two roundings are pinned here, both with ties to even. A progress event rounds to one
    // decimal: 49 of 400 is 12.25, shown as 12.2. A phase that opens with bytes already counted
    // rounds to a whole number: 5 of 200 is 2.5 and gives 2, 7 of 200 is 3.5 and gives 4. Hence
    // 395 of 1000 opens the download at 40, and one more byte makes 39.6, which is logged but
    // stays below the bar. For the limits, Min + Min must stay at Min, so adding Max leaves -1 and
    // 0.0%; a sum wrapped to 0 would end at 100%.
    const PhaseCase cases[] = {
        {"a phase total of 0 keeps the bar at 0", {{Start, Check, 0, 0}, {Progress, Check, 0, 500}},
         PipelineState::Checking, "0", "0%", "Проверка файлов..."},
        {"more bytes than announced pass 100", {{Start, Check, 1000, 0}, {Progress, Check, 0, 1030}},
         PipelineState::Checking, "103", "103%", "Проверка файлов...", "Проверка файлов: 103.0%"},
        {"percentages round to one decimal, ties to even", {{Start, Check, 400, 0}, {Progress, Check, 0, 49}},
         PipelineState::Checking, "12.2", "12%", "Проверка файлов...", "Проверка файлов: 12.2%"},
        {"download progress while the check is shown is counted",
         {{Start, Check, 1000, 0}, {Progress, Check, 0, 1000}, {Progress, Download, 0, 400}, {Finish, Check, 1000, 0}},
         PipelineState::Downloading, "40", "40%", "Загрузка обновлений..."},
        {"a share of 2.5 rounds to 2", {{Progress, Download, 0, 5}, {Finish, Check, 200, 0}},
         PipelineState::Downloading, "2", "2%", "Загрузка обновлений..."},
        {"a share of 3.5 rounds to 4", {{Progress, Download, 0, 7}, {Finish, Check, 200, 0}},
         PipelineState::Downloading, "4", "4%", "Загрузка обновлений..."},
        {"a lower percentage is logged but not shown",
         {{Progress, Download, 0, 395}, {Finish, Check, 1000, 0}, {Progress, Download, 0, 1}},
         PipelineState::Downloading, "40", "40%", "Загрузка обновлений...", "Загрузка обновлений: 39.6%"},
        {"the download's finish opens the decompress share",
         {{Start, Check, 10, 0}, {Progress, Decompress, 0, 250}, {Finish, Download, 1000, 0}},
         PipelineState::Decompressing, "25", "25%", "Распаковка обновлений..."},
        {"a phase never gives way to an earlier one",
         {{Start, Check, 100, 0}, {Finish, Download, 0, 0}, {Finish, Check, 200, 0}, {Start, Check, 50, 0}},
         PipelineState::Decompressing, "0", "0%", "Распаковка обновлений..."},
        {"start of download or decompress and the decompress finish are ignored",
         {{Start, Download, 100, 0}, {Start, Decompress, 100, 0}, {Finish, Decompress, 100, 0}},
         PipelineState::Idle, "0", "", "Загрузка конфигурации..."},
        {"progress before the check's start is counted, not shown",
         {{Progress, Check, 0, 300}, {Start, Check, 1000, 0}, {Progress, Check, 0, 100}},
         PipelineState::Checking, "40", "40%", "Проверка файлов..."},
        {"processed sums stop at the 64-bit limit",
         {{Progress, Download, 0, Max}, {Progress, Download, 0, Max}, {Finish, Check, Max, 0}},
         PipelineState::Downloading, "100", "100%", "Загрузка обновлений..."},
        {"processed sums stop at the 64-bit limit on the way down too",
         {{Start, Check, Max, 0}, {Progress, Check, 0, Min}, {Progress, Check, 0, Min}, {Progress, Check, 0, Max}},
         PipelineState::Checking, "0", "0%", "Проверка файлов...", "Проверка файлов: 0.0%"},
    };
    // Every case gets its own footer, because phases move forward only and byte counts add up, so
    // a reused model would carry one case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Footer f;
        TestSupport::LogCapture log;
        (void)f.vm->ExecuteFullCheck();
        // One at a time: the publishing threads see a phase once the UI thread has switched to it.
        for (const auto& e : c.Events) {
            f.updater->Publish(e.Type, e.Pipeline, e.TotalSize, e.ProcessedSize);
            TestSupport::DrainEvents();
        }
        EXPECT_EQ(f.vm->PipelineState(), c.State);
        EXPECT_EQ(f.vm->ProgressValue(), Decimal::Parse(c.Value)) << f.vm->ProgressValue().ToString();
        EXPECT_EQ(f.vm->ProgressPercentage(), QString::fromUtf8(c.Percentage));
        EXPECT_EQ(f.vm->ProgressText(), QString::fromUtf8(c.Text));
        // The button gives way to the progress display as soon as any phase is shown; it is
        // visible in Idle alone.
        EXPECT_EQ(f.vm->IsUpdateButtonVisible(), c.State == PipelineState::Idle);
        if (c.DebugLine) {
            EXPECT_EQ(log.Count(LogLevel::Debug, *c.DebugLine), 1);
        }
        // The run started above is still open here. It is ended, and its finish state awaited,
        // while the footer is still alive, so no completion is left over for the next case.
        f.updater->Finish();
        TestSupport::WaitUntil([&] { return f.vm->PipelineState() == PipelineState::Finished; });
    }
}

// Follows events that arrive in the wrong order, to separate three effects of an event: its log
// line, its stored total and its phase switch.
TEST(FooterViewModelTests, PhaseSwitchesLogTheirSizeAndSetTotalsAsTheyAreAccepted)
{
    Footer f;
    TestSupport::LogCapture log;
    (void)f.vm->ExecuteFullCheck();
    // One byte short of 6 MiB, so the expected "5 мб" shows that the logged size is cut down to
    // whole units, not rounded.
    f.updater->Publish(Start, Check, 5 * 1048576 + 1048575);
    TestSupport::DrainEvents();
    // The download's finish moves the footer from checking straight to decompressing. The two
    // check events that follow are therefore too late to change the phase.
    f.updater->Publish(Finish, Download, 7 * 1048576);
    TestSupport::DrainEvents();
    f.updater->Publish(Finish, Check, 3 * 1048576);
    f.updater->Publish(Start, Check, 9 * 1048576);
    TestSupport::DrainEvents();

    // The late check events are logged too, in the order they were published; refusing a phase
    // switch does not silence its line.
    EXPECT_EQ(log.Messages(LogLevel::Information),
              (std::vector<std::string>{"Начало полной проверки обновлений.", "Начало проверки файлов: 5 мб", "Загрузка обновлений завершена: 7 мб",
                                        "Проверка файлов завершена: 3 мб", "Начало проверки файлов: 9 мб"}));
    // The check's total only when its start was accepted; the others always.
    EXPECT_EQ(f.vm->CheckTotalSize(), 5 * 1048576 + 1048575);
    // The finish of one phase carries the size of the next: the download's finish sets the
    // decompress total, and the check's finish sets the download total even though that phase is
    // no longer entered.
    EXPECT_EQ(f.vm->DecompressTotalSize(), 7 * 1048576);
    EXPECT_EQ(f.vm->DownloadTotalSize(), 3 * 1048576);

    f.updater->Finish();
    TestSupport::WaitUntil([&] { return f.vm->PipelineState() == PipelineState::Finished; });
    // The end of a run sets the three totals back to 0, so the next run does not start from old
    // sizes.
    EXPECT_EQ(f.vm->CheckTotalSize() + f.vm->DownloadTotalSize() + f.vm->DecompressTotalSize(), 0);
}

TEST(FooterViewModelTests, TheInitialisationDecidesBetweenSelfUpdateStartupCheckAndAnOfferedUpdate)
{
    // The outcomes an initialisation message can lead to. StartupCheck starts an updater run at
    // once, while Offer waits for the user to press the button.
    enum class Then { Nothing, StartupCheck, SelfUpdate, Offer };
    struct Case {
        const char* Name;
        // The values are, in order, whether the initialisation succeeded, the client's version,
        // the server's version and the announced launcher version.
        UpdaterInitializedMessage Message;
        std::optional<std::string> UpdaterUrl;
        Then Expected;
        bool Enabled;
    };
    TestSupport::HttpTestServer stopped; // its port is closed from now on
    stopped.Stop();
    const std::string url = "https://127.0.0.1:" + std::to_string(stopped.Port()) + "/Launcher.zip";
    // The rows pin the order of the decisions. A failed initialisation stops everything. Next, an
    // announced launcher version of 8 with a URL wins, even with the client at 3 and the server at
    // 3, which would otherwise mean a start-up check. Without a URL the same announcement falls
    // through to the version comparison: a client at or above the server is checked, an older one
    // is offered the update.
    const Case cases[] = {
        {"initialisation failed", {false, 0, 0, 8}, url, Then::Nothing, false},
        {"announced version 7 keeps this launcher", {true, 3, 3, 7}, url, Then::StartupCheck, false},
        {"announced version 8 replaces it", {true, 3, 3, 8}, url, Then::SelfUpdate, false},
        {"version 8 without an updater URL", {true, 3, 3, 8}, std::nullopt, Then::StartupCheck, false},
        {"a client newer than the server is checked", {true, 5, 3, 0}, std::nullopt, Then::StartupCheck, false},
        {"an older client is offered the update", {true, 1, 3, 0}, url, Then::Offer, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Footer f;
        f.updater->Configuration().UpdaterUrl = c.UpdaterUrl;
        // Recording has to begin before the message is sent, or the Busy(true) of a start-up check
        // would be missed.
        const auto bus = BusRecorder::Of<BusyStateMessage>({"Busy"});

        MessageBus::Current().SendMessage(c.Message);
        TestSupport::DrainEvents();

        EXPECT_EQ(f.vm->IsUpdateButtonEnabled(), c.Enabled);
        EXPECT_EQ(f.updater->Calls().size(), c.Expected == Then::StartupCheck ? 1U : 0U);
        // The URL is looked up once whatever the later decision is, and not at all after a failed
        // initialisation.
        EXPECT_EQ(f.updater->Configuration().GetUpdaterUrlCalls, c.Expected == Then::Nothing ? 0 : 1);
        switch (c.Expected) {
        case Then::Nothing:
            EXPECT_EQ(f.vm->ProgressText(), QStringLiteral("Не удалось загрузить информацию об обновлениях."));
            EXPECT_TRUE(bus->Sent().empty());
            break;
        case Then::StartupCheck:
            EXPECT_TRUE(f.updater->Calls().at(0).StartupCheck);
            // The run is still open at this point, so the closing Busy(false) has not been sent
            // yet.
            EXPECT_EQ(bus->Sent(), std::vector<std::string>{"Busy(true)"});
            // The initialisation command keeps executing for as long as its start-up check runs.
            // Without this call the wait at the end of the loop would not be met.
            f.updater->Finish();
            break;
        case Then::SelfUpdate:
            // The package cannot be fetched from that port: the self-update's failure, no run.
            TestSupport::WaitUntil([&] { return f.vm->ProgressText() == QStringLiteral("Ошибка при обновлении лаунчера."); });
            // A self-update that fails announces no busy state and leaves the pipeline idle, so it
            // is visible through the progress text alone.
            EXPECT_TRUE(bus->Sent().empty());
            EXPECT_EQ(f.vm->PipelineState(), PipelineState::Idle);
            break;
        case Then::Offer:
            EXPECT_EQ(f.vm->ProgressText(), QStringLiteral("Доступны обновления. Нажмите кнопку для их установки."));
            EXPECT_TRUE(f.vm->UpdateCommand()->CanExecute());
            break;
        }
        TestSupport::WaitUntil([&] { return !f.vm->InitializationCommand()->IsExecuting(); });
    }
}

// The message on the bus runs the initialisation command; the lookup's error escapes its body.
TEST(FooterViewModelTests, AFailingUpdaterUrlLookupReachesTheDefaultHandler)
{
    Footer f;
    f.updater->Configuration().ThrowFromGetUpdaterUrl = true;
    std::exception_ptr escaped;
    // The handler is global, so the previous one is kept to be put back. The exception is stored
    // and not thrown on, which lets the test examine it after the events are drained.
    const auto previous = Launcher::Zelm::Reactive::DefaultExceptionHandler::Set([&](std::exception_ptr e) { escaped = e; });
    MessageBus::Current().SendMessage(UpdaterInitializedMessage{true, 1, 1, 8});
    TestSupport::DrainEvents();
    // Restored before the first assertion, because a failing ASSERT leaves the test at once and
    // would leave behind a handler that refers to a local variable.
    Launcher::Zelm::Reactive::DefaultExceptionHandler::Set(previous);
    ASSERT_NE(escaped, nullptr);
    EXPECT_THROW(std::rethrow_exception(escaped), Updater::Core::Common::InvalidOperationException);
    // The lookup was reached once and threw before any decision was taken, so no run was started
    // although the versions match.
    EXPECT_EQ(f.updater->Configuration().GetUpdaterUrlCalls, 1);
    EXPECT_TRUE(f.updater->Calls().empty());
}

// The button compares the stored client version with the server's. Equal versions mean a start-up
// check, any difference an update that starts from the client's version.
TEST(FooterViewModelTests, TheUpdateButtonRunsACheckWhenVersionsMatchAndAnUpdateFromTheClientOtherwise)
{
    struct Case {
        std::optional<std::int32_t> Client;
        std::optional<std::int32_t> Server;
        bool StartupCheck;
        std::int32_t FromVersion;
    };
    // Two missing versions count as equal, so they lead to a check. A missing client against
    // server 2 updates from 0. A client at 5 with the server at 3 is updated from 5 here, whereas
    // the initialisation merely checks a newer client. The -1 is what a start-up check's recorded
    // call shows as its starting version.
    const Case cases[] = {
        {3, 3, true, -1}, {1, 3, false, 1}, {5, 3, false, 5}, {std::nullopt, std::nullopt, true, -1}, {std::nullopt, 2, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Client.value_or(-1) << " vs " << c.Server.value_or(-1));
        Footer f;
        f.versions->Version = c.Client;
        if (c.Server)
            f.updater->Configuration().SetServerVersion(*c.Server);
        (void)f.vm->OnUpdateClicked();
        // Asserted, not merely expected, because the next lines index the first call.
        ASSERT_EQ(f.updater->Calls().size(), 1U);
        EXPECT_EQ(f.updater->Calls()[0].StartupCheck, c.StartupCheck);
        EXPECT_EQ(f.updater->Calls()[0].FromVersion, c.FromVersion);
        f.updater->Finish();
        TestSupport::WaitUntil([&] { return f.vm->PipelineState() == PipelineState::Finished; });
    }
}

// Runs each kind of run to each kind of end and compares everything it leaves behind: text,
// button, bar, bus messages, saved version, working folder and log.
TEST(FooterViewModelTests, EachRunEndsInItsFinishStateWithOneBusyPairAndItsLogLines)
{
    // SaveFails differs from Error in where the failure arises: the updater itself ends normally,
    // and storing the new version then throws.
    enum class Outcome { Success, Error, Cancel, SaveFails };
    enum class Which { Startup, Update, Full };
    struct Case {
        const char* Name;
        Which Run;
        Outcome End;
        const char* Text;
        bool Enabled;
        const char* Value;
        std::vector<std::string> Messages;
        std::vector<std::int32_t> Saved;
        // Whether the ".updater" folder is still there afterwards. Success removes it, also after
        // a start-up check; failure and cancellation leave it in place.
        bool UpdaterKept;
        std::pair<LogLevel, std::string> Line;
    };
    // The finished message lies inside the busy pair, so its receivers are told before the
    // launcher stops being busy. A successful start-up check sends the plain pair, as do all
    // failed and cancelled runs.
    const std::vector<std::string> plain{"Busy(true)", "Busy(false)"};
    const std::vector<std::string> finished{"Busy(true)", "Finished", "Busy(false)"};
    // Success leaves the bar at 100 and the button disabled. Every other end sets the bar to 0 and
    // enables the button again. A failed save counts as a failed run, so it sends no finished
    // message and keeps the folder although the updater succeeded.
    const Case cases[] = {
        {"start-up check", Which::Startup, Outcome::Success, "Обновление завершено.", false, "100", plain, {}, false,
         {LogLevel::Debug, "Начало процесса проверки обновлений при запуске."}},
        {"update", Which::Update, Outcome::Success, "Обновление завершено.", false, "100", finished, {4}, false,
         {LogLevel::Information, "Обновление успешно завершено. Текущая версия: 4"}},
        {"full check", Which::Full, Outcome::Success, "Обновление завершено.", false, "100", finished, {4}, false,
         {LogLevel::Information, "Полная проверка обновлений успешно завершена. Текущая версия: 4"}},
        {"update fails", Which::Update, Outcome::Error, "Произошла ошибка при проверке обновлений.", true, "0", plain,
         {}, true, {LogLevel::Error, "Ошибка при выполнении обновления."}},
        {"start-up check fails", Which::Startup, Outcome::Error, "Произошла ошибка при проверке обновлений.", true, "0",
         plain, {}, true, {LogLevel::Error, "Ошибка при выполнении стартовой проверки."}},
        {"saving the version fails", Which::Full, Outcome::SaveFails, "Произошла ошибка при проверке обновлений.", true,
         "0", plain, {}, true, {LogLevel::Error, "Ошибка при выполнении полной проверки обновлений."}},
        {"update cancelled", Which::Update, Outcome::Cancel, "Обновление отменено.", true, "0", plain, {}, true,
         {LogLevel::Information, "Процесс обновления был отменен пользователем."}},
        {"start-up check cancelled", Which::Startup, Outcome::Cancel, "Обновление отменено.", true, "0", plain, {}, true,
         {LogLevel::Debug, "Стартовая проверка обновлений была отменена пользователем."}},
        {"full check cancelled", Which::Full, Outcome::Cancel, "Обновление отменено.", true, "0", plain, {}, true,
         {LogLevel::Information, "Полная проверка обновлений была отменена пользователем."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Footer f;
        TestSupport::LogCapture log;
        // The client's 2 and the server's 4 differ, so the later checks can tell an untouched
        // version from a saved one.
        f.versions->Version = 2;
        f.versions->FailSave = c.End == Outcome::SaveFails;
        f.updater->Configuration().SetServerVersion(4);
        // A nested folder, so its removal after success has to work on a tree that is not empty.
        fs::create_directories(f.folder / ".updater" / "parts");
        const auto bus = BusRecorder::Of<BusyStateMessage, UpdateFinishedMessage>({"Busy", "Finished"});

        bool done = false;
        auto run = c.Run == Which::Startup ? f.vm->ExecuteStartupCheck()
                   : c.Run == Which::Update ? f.vm->ExecuteUpdate()
                                            : f.vm->ExecuteFullCheck();
        run.then([&done] { done = true; });
        // The starting version tells the runs apart: an update starts from the stored 2, a full
        // check from 0 whatever is stored, and a start-up check is recorded with -1.
        EXPECT_EQ(f.updater->Calls().at(0).FromVersion, c.Run == Which::Update ? 2 : c.Run == Which::Full ? 0 : -1);
        f.updater->Publish(Start, Check, 100);
        TestSupport::DrainEvents();
        EXPECT_EQ(f.vm->PipelineState(), PipelineState::Checking);
        EXPECT_TRUE(f.vm->CancelCommand()->CanExecute());
        if (c.End == Outcome::Cancel) {
            // Cancelling only requests a stop. The run stays open until the updater reacts, which
            // the fake does further down.
            ASSERT_TRUE(f.vm->CancelCommand()->TryExecute());
        }
        // Success and SaveFails also take the second branch: no stop was requested for them, so
        // the fake ends their run normally.
        if (c.End == Outcome::Error)
            f.updater->Finish(std::make_exception_ptr(Updater::Core::Common::IOException("server gone")));
        else
            f.updater->FinishCancelledIfRequested();

        // Both conditions are needed: the returned future has completed, and the footer has
        // reached its finish state.
        TestSupport::WaitUntil([&] { return done && f.vm->PipelineState() == PipelineState::Finished; });
        EXPECT_EQ(f.vm->ProgressText(), QString::fromUtf8(c.Text));
        EXPECT_EQ(f.vm->IsUpdateButtonEnabled(), c.Enabled);
        // After a failure the button is enabled but still hidden, since the pipeline is in
        // Finished and not in Idle.
        EXPECT_FALSE(f.vm->IsUpdateButtonVisible());
        EXPECT_FALSE(f.vm->CancelCommand()->CanExecute());
        EXPECT_EQ(f.vm->ProgressValue(), Decimal::Parse(c.Value));
        EXPECT_EQ(bus->Sent(), c.Messages);
        EXPECT_EQ(f.versions->Saved, c.Saved);
        // The version in memory changes together with a successful save. A start-up check saves
        // nothing, so even its success leaves the 2.
        EXPECT_EQ(f.versions->Version, c.Saved.empty() ? std::optional<std::int32_t>(2) : std::optional<std::int32_t>(4));
        EXPECT_EQ(fs::exists(f.folder / ".updater"), c.UpdaterKept);
        EXPECT_EQ(log.Count(c.Line.first, c.Line.second), 1) << testing::PrintToString(log.Lines());
        const char* result = c.End == Outcome::Success ? "Success" : c.End == Outcome::Cancel ? "Cancelled" : "Error";
        EXPECT_EQ(log.Count(LogLevel::Information, std::string("Обновление завершено. Результат: ") + result), 1);
        if (c.End == Outcome::Success) {
            EXPECT_EQ(log.Count(LogLevel::Debug, "Временная директория обновления удалена: " + (f.folder / ".updater").string()), 1);
        }
        if (c.End == Outcome::Error || c.End == Outcome::SaveFails) {
            // The events are copied into a local first, so that both iterators belong to the same
            // container and stay valid for the checks below.
            const auto events = log.Events();
            const auto line = std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.Level == LogLevel::Error; });
            // The search result is dereferenced next, so a missing error line has to end the test
            // here.
            ASSERT_NE(line, events.end());
            // The error line must carry the exception itself and not just its text, so that the
            // cause can be found in the log.
            EXPECT_TRUE(line->Exception != nullptr);
        }
    }
}

// Compares the complete log of a run, so a line that is missing, extra or out of place fails the
// test. No phase events are published, which keeps phase lines out of the comparison.
TEST(FooterViewModelTests, ARunLogsItsLinesInTheOrderOfItsSteps)
{
    enum class Which { Startup, Update, Full };
    struct Case {
        const char* Name;
        Which Run;
        bool Fails;
        std::vector<std::string> Lines; // "{updater}" stands for the full path of ".updater"
    };
    // On success the result line comes first, then the folder's removal, and the line with the
    // current version last. On failure the error line comes before the result, and nothing is
    // logged about a removal.
    const Case cases[] = {
        {"start-up check", Which::Startup, false,
         {"DBG Начало процесса проверки обновлений при запуске.", "INF Обновление завершено. Результат: Success",
          "DBG Временная директория обновления удалена: {updater}"}},
        {"update", Which::Update, false,
         {"INF Начало процесса обновления.", "INF Обновление завершено. Результат: Success",
          "DBG Временная директория обновления удалена: {updater}", "INF Обновление успешно завершено. Текущая версия: 4"}},
        {"full check", Which::Full, false,
         {"INF Начало полной проверки обновлений.", "INF Обновление завершено. Результат: Success",
          "DBG Временная директория обновления удалена: {updater}",
          "INF Полная проверка обновлений успешно завершена. Текущая версия: 4"}},
        {"update fails", Which::Update, true,
         {"INF Начало процесса обновления.", "ERR Ошибка при выполнении обновления.",
          "INF Обновление завершено. Результат: Error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Footer f;
        TestSupport::LogCapture log;
        f.updater->Configuration().SetServerVersion(4);
        fs::create_directories(f.folder / ".updater");
        bool done = false;
        auto run = c.Run == Which::Startup ? f.vm->ExecuteStartupCheck()
                   : c.Run == Which::Update ? f.vm->ExecuteUpdate()
                                            : f.vm->ExecuteFullCheck();
        run.then([&done] { done = true; });
        if (c.Fails)
            f.updater->Finish(std::make_exception_ptr(Updater::Core::Common::IOException("server gone")));
        else
            f.updater->Finish();
        TestSupport::WaitUntil([&] { return done; });
        // Work still queued on the event loop is carried out before the log is compared, so a late
        // line would be noticed.
        TestSupport::DrainEvents();

        std::vector<std::string> expected;
        const std::string updater = Updater::Core::Platform::Utf8::FromPath(f.folder / ".updater");
        // Taken by value because the placeholder is replaced in the copy; the table stays
        // constant. The 9 in the replacement is the length of "{updater}", and lines without it
        // pass through unchanged.
        for (std::string line : c.Lines) {
            if (const auto hole = line.find("{updater}"); hole != std::string::npos)
                line.replace(hole, 9, updater);
            expected.push_back(line);
        }
        EXPECT_EQ(log.Lines(), expected);
    }
}

TEST(FooterViewModelTests, CancelWithoutARunOrASecondTimeDoesNothing)
{
    Footer f;
    TestSupport::LogCapture log;
    (void)f.vm->OnCancelClicked();
    // With no run open, a click on cancel leaves no trace, not even a log line.
    EXPECT_TRUE(log.Lines().empty());

    (void)f.vm->ExecuteUpdate();
    (void)f.vm->OnCancelClicked();
    (void)f.vm->OnCancelClicked();
    // The request reaches the updater through the stop token it was given, while the run itself is
    // still open.
    EXPECT_TRUE(f.updater->Calls().at(0).Token.stop_requested());
    // Two clicks produce one line, because the second finds the stop already requested. The same
    // count is checked again after the run has ended.
    EXPECT_EQ(log.Count(LogLevel::Debug, "Отмена текущего процесса обновления."), 1);
    f.updater->FinishCancelledIfRequested();
    TestSupport::WaitUntil([&] { return f.vm->PipelineState() == PipelineState::Finished; });
    EXPECT_EQ(log.Count(LogLevel::Debug, "Отмена текущего процесса обновления."), 1);
}

TEST(FooterViewModelTests, ASecondInitialisationWhileTheFirstRunsIsDroppedAndAFullCheckRequestAlwaysRuns)
{
    Footer f;
    // Equal versions and no newer launcher lead to a start-up check. It stays open, so the command
    // is still executing when the second message arrives, and that message starts nothing.
    MessageBus::Current().SendMessage(UpdaterInitializedMessage{true, 3, 3, 0});
    MessageBus::Current().SendMessage(UpdaterInitializedMessage{true, 3, 3, 0});
    TestSupport::DrainEvents();
    ASSERT_EQ(f.updater->Calls().size(), 1U);

    // The full check runs, and is refused by the client folder's lock while the first run holds it.
    TestSupport::LogCapture log;
    MessageBus::Current().SendMessage(RequestFullCheckMessage{});
    TestSupport::DrainEvents();
    // Waits for either result: a second call to the updater or the end of the refused command. If
    // the lock did not hold, the wait would still end and the assertion below would report it.
    TestSupport::WaitUntil([&] { return f.updater->Calls().size() > 1 || !f.vm->FullCheckCommand()->IsExecuting(); });
    ASSERT_EQ(f.updater->Calls().size(), 1U);
    // The refusal is logged as an error that names the client folder, while the updater sees no
    // second call.
    EXPECT_EQ(log.Count(LogLevel::Error, "Another update run holds the client folder " +
                                             Updater::Core::Platform::Utf8::FromPath(f.folder.Path()) +
                                             "; this run changes nothing"),
              1)
        << testing::PrintToString(log.Lines());

    // Ending the first run releases the folder, and with it the initialisation command.
    f.updater->Finish();
    TestSupport::WaitUntil([&] { return !f.vm->InitializationCommand()->IsExecuting(); });
    // Once the first run has ended, the next full check reaches the updater.
    MessageBus::Current().SendMessage(RequestFullCheckMessage{});
    TestSupport::DrainEvents();
    ASSERT_EQ(f.updater->Calls().size(), 2U);
    // Starting from version 0 without the start-up flag is what marks this call as a full check.
    EXPECT_EQ(f.updater->Calls()[1].FromVersion, 0);
    EXPECT_FALSE(f.updater->Calls()[1].StartupCheck);
    f.updater->Finish();
    TestSupport::WaitUntil([&] { return !f.vm->FullCheckCommand()->IsExecuting(); });
}

// Separates the two ways the updater reaches the footer: events come through subscriptions that
// can be disposed, while the end of a run comes through the run itself.
TEST(FooterViewModelTests, EventsAfterTheSubscriptionsEndedChangeNothing)
{
    Footer f;
    (void)f.vm->ExecuteFullCheck();
    // Disposed while the run is open, so the check's start published next would have switched the
    // footer to Checking had the subscription still been active.
    f.vm->Disposables().Dispose();
    f.updater->Publish(Start, Check, 100);
    TestSupport::DrainEvents();
    EXPECT_EQ(f.vm->PipelineState(), PipelineState::Idle);
    f.updater->Finish();
    // The finish state is still reached, because it depends on the run's completion and not on the
    // disposed subscriptions.
    TestSupport::WaitUntil([&] { return f.vm->PipelineState() == PipelineState::Finished; });
}
