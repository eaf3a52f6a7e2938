// The footer following real update runs: the updater service with its pipelines over a real client
// folder, fed by test file servers, and the version service writing "version.dat" there.

#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Messages/UpdateFinishedMessage.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/Services/Impl/VersionService.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"

#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Platform/FolderLock.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"
#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Support/EventLoop.h"
#include "Support/FileServerFixture.h"
#include "Support/TempDir.h"

#include "UpdateRoadFakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Launcher::Zelm::Enums::PipelineState;
using Launcher::Zelm::Messages::BusyStateMessage;
using Launcher::Zelm::Messages::UpdateFinishedMessage;
using Launcher::Zelm::Messages::UpdaterInitializedMessage;
using Launcher::Zelm::Reactive::MessageBus;
using Launcher::Zelm::Services::Impl::VersionService;
using Launcher::Zelm::ViewModels::FooterViewModel;
using Updater::Core::Common::Decimal;
using Updater::Core::Common::Tasks;
using Updater::Core::Services::Implementations::ConfigurationService;
using Updater::Core::Services::Implementations::UpdaterService;
using namespace UpdateRoadTests;

namespace {

// Enough files and bytes for many progress steps in every phase; one chunked file.
TestSupport::TestRelease Release()
{
    TestSupport::TestRelease r;
    std::vector<TestSupport::ClientFile> first;
    for (int i = 0; i < 12; ++i)
        first.push_back({.Path = "data/file" + std::to_string(i) + ".bin", .Size = 300000 + i * 1000,
                         .Seed = static_cast<std::uint64_t>(i + 1)});
    r.AddVersion(1, std::move(first));
    r.AddVersion(2, {{.Path = "Game.exe", .Size = 500000, .Seed = 40},
                     {.Path = "data/chunked.bin", .Size = 600000, .Seed = 41, .ChunkCount = 3}});
    r.SetHardCheck({"*.exe"});
    return r;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> ClientFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == ".updater") {
            it.disable_recursion_pending();
            continue;
        }
        // The client folder's lock file stays, empty, beside ".updater".
        if (it->path().filename() == Updater::Core::Platform::FolderLock::FileName) {
            EXPECT_EQ(fs::file_size(it->path()), 0u);
            continue;
        }
        if (it->is_regular_file() && it->path().filename() != "version.dat")
            files[it->path().lexically_relative(folder).generic_string()] = ReadFile(it->path());
    }
    return files;
}

// What the UI thread saw: each phase and the values the bar took in it.
struct Observed {
    std::vector<PipelineState> Phases;
    std::map<PipelineState, std::vector<Decimal>> Values;
};

class UpdateRun {
public:
    UpdateRun() : servers(Release())
    {
        configuration = std::make_shared<ConfigurationService>();
        EXPECT_TRUE(Tasks::Await(configuration->InitializeAsync(servers.ConfigUrl())));
        updater = std::make_shared<UpdaterService>(configuration);
        versions = std::make_shared<VersionService>(folder.Path());
        vm = std::make_unique<FooterViewModel>(updater, versions, FooterViewModel::Options{folder.Path(), true});
        QObject::connect(vm.get(), &FooterViewModel::PipelineStateChanged, vm.get(),
                         [this] { seen.Phases.push_back(vm->PipelineState()); });
        QObject::connect(vm.get(), &FooterViewModel::ProgressValueChanged, vm.get(),
                         [this] { seen.Values[vm->PipelineState()].push_back(vm->ProgressValue()); });
    }

    void WaitFinished()
    {
        TestSupport::WaitUntil([&] { return vm->PipelineState() == PipelineState::Finished; });
    }

    TestSupport::FileServerFixture servers;
    TestSupport::TempDir folder;
    std::shared_ptr<ConfigurationService> configuration;
    std::shared_ptr<UpdaterService> updater;
    std::shared_ptr<VersionService> versions;
    std::unique_ptr<FooterViewModel> vm;
    std::unique_ptr<BusRecorder> bus = BusRecorder::Of<BusyStateMessage, UpdateFinishedMessage>({"Busy", "Finished"});
    Observed seen;
};

} // namespace

TEST(FooterViewModelUpdateTests, AnUpdateRunsThroughThePhasesWithABarThatNeverGoesBackAndSavesTheVersion)
{
    UpdateRun run;
    MessageBus::Current().SendMessage(UpdaterInitializedMessage{true, 0, 2, 0});
    TestSupport::WaitUntil([&] { return run.vm->UpdateCommand()->CanExecute(); });
    ASSERT_EQ(run.vm->ProgressText(), QStringLiteral("Доступны обновления. Нажмите кнопку для их установки."));

    ASSERT_TRUE(run.vm->UpdateCommand()->TryExecute());
    run.WaitFinished();
    TestSupport::WaitUntil([&] { return !run.vm->UpdateCommand()->IsExecuting(); });

    EXPECT_EQ(run.seen.Phases, (std::vector<PipelineState>{PipelineState::Checking, PipelineState::Downloading,
                                                           PipelineState::Decompressing, PipelineState::Finished}));
    for (const auto phase : {PipelineState::Checking, PipelineState::Downloading, PipelineState::Decompressing}) {
        const auto& values = run.seen.Values[phase];
        // The first value is the phase switch's share; from there the bar only moves forward.
        for (std::size_t i = 1; i < values.size(); ++i)
            EXPECT_GT(values[i], values[i - 1]) << "phase " << static_cast<int>(phase) << " step " << i;
    }
    EXPECT_FALSE(run.seen.Values[PipelineState::Downloading].empty());
    EXPECT_FALSE(run.seen.Values[PipelineState::Decompressing].empty());

    EXPECT_EQ(run.vm->ProgressValue(), Decimal(100));
    EXPECT_EQ(run.vm->ProgressPercentage(), QStringLiteral("100%"));
    EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Обновление завершено."));
    EXPECT_FALSE(run.vm->IsUpdateButtonEnabled());
    EXPECT_EQ(run.bus->Sent(), (std::vector<std::string>{"Busy(true)", "Finished", "Busy(false)"}));
    EXPECT_EQ(ClientFiles(run.folder.Path()), run.servers.Release().ExpectedClientFiles());
    EXPECT_FALSE(fs::exists(run.folder / ".updater"));

    VersionService reread(run.folder.Path());
    Tasks::Await(reread.InitAsync());
    EXPECT_EQ(reread.CurrentVersion(), 2);
}

TEST(FooterViewModelUpdateTests, AStartupCheckOfACurrentClientEndsAtHundredWithoutSavingOrAnnouncing)
{
    UpdateRun run;
    for (const auto& [path, contents] : run.servers.Release().ExpectedClientFiles()) {
        fs::create_directories((run.folder / path).parent_path());
        std::ofstream(run.folder / path, std::ios::binary) << contents;
    }
    fs::create_directories(run.folder / ".updater");

    MessageBus::Current().SendMessage(UpdaterInitializedMessage{true, 2, 2, 0});
    run.WaitFinished();
    TestSupport::WaitUntil([&] { return !run.vm->InitializationCommand()->IsExecuting(); });

    EXPECT_EQ(run.seen.Phases, (std::vector<PipelineState>{PipelineState::Checking, PipelineState::Downloading,
                                                           PipelineState::Finished}));
    EXPECT_EQ(run.vm->ProgressValue(), Decimal(100));
    EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Обновление завершено."));
    EXPECT_EQ(run.bus->Sent(), (std::vector<std::string>{"Busy(true)", "Busy(false)"}));
    EXPECT_FALSE(fs::exists(run.folder / ".updater"));
    EXPECT_FALSE(fs::exists(run.folder / "version.dat"));
}

TEST(FooterViewModelUpdateTests, ACancelDuringTheDownloadKeepsTheWorkFolderAndTheVersion)
{
    UpdateRun run;
    // One piece of the chunked file is held back until the server stops.
    const auto& chunked = run.servers.Release().File(2, "data/chunked.bin");
    const std::string held = run.servers.ServedPath(chunked.DownloadUrl + "/1.chunk");
    run.servers.Server(0).SetBehaviour(held, TestSupport::ServerBehaviour::Delayed(std::chrono::minutes(5)));

    (void)run.vm->ExecuteFullCheck();
    TestSupport::WaitUntil([&] {
        return run.vm->PipelineState() == PipelineState::Downloading && run.servers.Server(0).RequestCount(held) > 0;
    });
    ASSERT_TRUE(run.vm->CancelCommand()->TryExecute());
    run.WaitFinished();

    EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Обновление отменено."));
    EXPECT_EQ(run.vm->ProgressValue(), Decimal(0));
    EXPECT_TRUE(run.vm->IsUpdateButtonEnabled());
    EXPECT_TRUE(fs::exists(run.folder / ".updater"));
    EXPECT_FALSE(run.versions->CurrentVersion().has_value());
    EXPECT_FALSE(fs::exists(run.folder / "version.dat"));
    TestSupport::WaitUntil([&] { return run.bus->Sent().size() == 2; });
    EXPECT_EQ(run.bus->Sent(), (std::vector<std::string>{"Busy(true)", "Busy(false)"}));
}

TEST(FooterViewModelUpdateTests, AFailedInitialisationShowsItsTextAndStartsNothing)
{
    UpdateRun run;
    run.servers.Server(0).ClearRequests();
    MessageBus::Current().SendMessage(UpdaterInitializedMessage{false, 0, 0, 0});
    TestSupport::WaitUntil([&] { return !run.vm->InitializationCommand()->IsExecuting() &&
                                        run.vm->ProgressText() != QStringLiteral("Загрузка конфигурации..."); });
    TestSupport::DrainEvents();

    EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Не удалось загрузить информацию об обновлениях."));
    EXPECT_FALSE(run.vm->UpdateCommand()->CanExecute());
    EXPECT_EQ(run.vm->PipelineState(), PipelineState::Idle);
    EXPECT_TRUE(run.bus->Sent().empty());
    EXPECT_TRUE(run.servers.Server(0).Requests().empty());
    EXPECT_TRUE(fs::is_empty(run.folder.Path()));
}
