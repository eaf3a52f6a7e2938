// The footer following real update runs: the updater service with its pipelines over a real client
// folder, fed by test file servers, and the version service writing "version.dat" there.

#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Messages/UpdateFinishedMessage.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/Services/Impl/VersionService.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"

#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Platform/FolderLock.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"
#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Support/Deadline.h"
#include "Support/EventLoop.h"
#include "Support/FileServerFixture.h"
#include "Support/HeldTransfer.h"
#include "Support/Links.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"

#include "UpdateRoadFakes.h"

#include <QProcess>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program. Holder hands it to posix_spawn so that its child
// gets this process's environment.
extern char** environ;
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <source_location>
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
using Updater::Core::Logging::LogLevel;
using Updater::Core::Platform::FolderLock;
using Updater::Core::Services::Implementations::ConfigurationService;
using Updater::Core::Services::Implementations::UpdaterService;
using namespace UpdateRoadTests;

namespace {

// Enough files and bytes for many progress steps in every phase; one chunked file.
TestSupport::TestRelease Release()
{
    // A client at version 0 lacks both versions: twelve files of version 1 plus two of version 2,
    // 4766000 bytes in fourteen files. The pattern given to SetHardCheck matches Game.exe alone.
    TestSupport::TestRelease r;
    std::vector<TestSupport::ClientFile> first;
    // Sizes climb from 300000 to 311000 and seeds from 1 to 12. No two of these files have the
    // same length, so one file's bytes under another's name fail the comparison with the expected
    // client.
    for (int i = 0; i < 12; ++i)
        first.push_back({.Path = "data/file" + std::to_string(i) + ".bin", .Size = 300000 + i * 1000,
                         .Seed = static_cast<std::uint64_t>(i + 1)});
    r.AddVersion(1, std::move(first));
    r.AddVersion(2, {{.Path = "Game.exe", .Size = 500000, .Seed = 40},
                     {.Path = "data/chunked.bin", .Size = 600000, .Seed = 41, .ChunkCount = 3}});
    r.SetHardCheck({"*.exe"});
    return r;
}

// Opened as binary so that Windows changes no line endings. A file that can't be opened reads as
// "", which the comparison then reports as wrong contents instead of an exception ending the test.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives the folder as a map from relative path, with forward slashes on every platform
// ("data/file3.bin"), to contents. It has the shape of ExpectedClientFiles, so one comparison
// finds missing, extra and changed files. What the updater and the version service keep for
// themselves is left out.
std::map<std::string, std::string> ClientFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // The loop's ++it would step down into this folder even after the continue, and its parts
        // and archives would then be listed as client files. Recursion has to be switched off on
        // the iterator before that increment.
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
    // One entry for each state signal, in order, so a phase that is skipped, repeated or out of
    // place changes the list.
    std::vector<PipelineState> Phases;
    // A value is filed under the phase the footer is in when the value's signal arrives. A phase
    // in which the bar stood still has no entry.
    std::map<PipelineState, std::vector<Decimal>> Values;
    // The bar as each phase opened, before the phase set its own share.
    std::map<PipelineState, Decimal> AtOpening;
};

// Another process holding the client folder's lock, as another launcher's run does. On POSIX it is
// started with posix_spawn, not through QProcess's fork, which ThreadSanitizer does not follow in a
// process with threads.
class Holder {
public:
    // Returns once the child has answered with a line, has ended or has let the wait limit pass.
    // After a "held" answer the lock is therefore already taken and a test can start its own run
    // at once.
    explicit Holder(const fs::path& folder)
    {
        const std::string argument = Updater::Core::Platform::Utf8::FromPath(folder);
#ifdef _WIN32
        process_.setProgram(QString::fromUtf8(FOLDER_LOCK_HOLDER_PATH));
        process_.setArguments({QString::fromStdString(argument)});
        process_.start();
        process_.waitForStarted(LimitMs);
        // A ready read may bring part of a line, so the wait is repeated until a whole line is
        // there. It gives up when the process ends or the limit passes, and the answer is then
        // whatever was read, possibly "".
        while (!process_.canReadLine() && process_.waitForReadyRead(LimitMs)) {
        }
        answer_ = process_.readLine().trimmed().toStdString();
#else
        int input[2];
        int output[2];
        // Close-on-exec keeps the child from inheriting these descriptors. With its own copy of
        // input[1] it would hold its own standard input open, would see no end of file when the
        // destructor closes this side, and the waitpid there would hang.
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 don't carry the close-on-exec flag, so descriptors 0 and 1 stay
        // open in the child while the originals close.
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // posix_spawn takes argv as pointers to non-const char, hence these local strings, which
        // must outlive the call.
        std::string program = FOLDER_LOCK_HOLDER_PATH;
        std::string folderArgument = argument;
        char* argv[] = {program.data(), folderArgument.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
        // The parent gives up the child's two ends next. If it kept output[1], a child that died
        // without answering would leave the pipe open, and the poll below would run out its limit
        // instead of seeing the end of file.
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        // Kept open for the life of this object, since the end of its input is what tells the
        // child to finish.
        toChild_ = input[1];
        // Its answer, or "" when none came within the wait limit.
        char c = 0;
        // Reads one byte at a time up to the newline, with the limit starting afresh for each
        // byte. If the child ends early, poll reports the hang-up, read returns 0 and the loop
        // stops with what has arrived.
        pollfd answer{output[0], POLLIN, 0};
        while (::poll(&answer, 1, LimitMs) == 1 && ::read(output[0], &c, 1) == 1 && c != '\n')
            answer_ += c;
        ::close(output[0]);
#endif
    }
    // The input must be closed before the wait: the child is waiting for that end of file, and the
    // other order would leave both processes waiting for each other.
    ~Holder()
    {
#ifdef _WIN32
        process_.closeWriteChannel();
        process_.waitForFinished(LimitMs);
#else
        if (toChild_ >= 0)
            ::close(toChild_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
#endif
    }

    // "held", or "busy" when another holder had the lock.
    const std::string& Answer() const { return answer_; }
    // The shared wait limit as an int of milliseconds, the form that both QProcess's waits and
    // poll take.
    static constexpr int LimitMs = static_cast<int>(std::chrono::milliseconds(TestSupport::WaitLimit).count());
    // Ends the child without giving it a chance to unlock, so the lock can go only through the
    // system's own clean-up. Waiting for the process to be gone matters: a run started straight
    // after Kill could otherwise still find the folder held.
    void Kill()
    {
#ifdef _WIN32
        process_.kill();
        process_.waitForFinished(LimitMs);
#else
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // The child is already reaped, and its number may be given to another process. With -1 the
        // destructor closes the pipe and skips its waitpid.
        pid_ = -1;
#endif
    }

private:
#ifdef _WIN32
    QProcess process_;
#else
    // Here and in toChild_, -1 stands for nothing to wait for or close.
    pid_t pid_ = -1;
    int toChild_ = -1;
#endif
    std::string answer_;
};

// The error line of a refused run, which must match the logged text exactly. The footer shows the
// same finish text for a refused folder as for a missing file, so the tests count this line to
// know that the lock was the cause.
std::string LockLine(const fs::path& folder)
{
    return "Another update run holds the client folder " + Updater::Core::Platform::Utf8::FromPath(folder) +
           "; this run changes nothing";
}

// One launcher on a client folder and servers of its own, with the footer's signals noted in
// "seen" and its bus messages in "bus". Tests that loop over cases build a new one for each case,
// so no files, requests or messages carry over.
class UpdateRun {
public:
    UpdateRun() : servers(Release())
    {
        // The configuration is loaded from the test server before the updater and footer are built
        // on it, so each test starts with the release already known.
        configuration = std::make_shared<ConfigurationService>();
        EXPECT_TRUE(TestSupport::Await(configuration->InitializeAsync(servers.ConfigUrl())));
        updater = std::make_shared<UpdaterService>(configuration);
        versions = std::make_shared<VersionService>(folder.Path());
        vm = std::make_unique<FooterViewModel>(updater, versions, FooterViewModel::Options{folder.Path(), true});
        // Both slots read the footer while its signal is being handled, so they note the state and
        // value of that moment. If a phase were to open twice, AtOpening would keep the later
        // value while Phases would show both.
        QObject::connect(vm.get(), &FooterViewModel::PipelineStateChanged, vm.get(),
                         [this] {
                             seen.Phases.push_back(vm->PipelineState());
                             seen.AtOpening[vm->PipelineState()] = vm->ProgressValue();
                         });
        QObject::connect(vm.get(), &FooterViewModel::ProgressValueChanged, vm.get(),
                         [this] { seen.Values[vm->PipelineState()].push_back(vm->ProgressValue()); });
    }

    // Finished is not the end of the run: the work folder's deletion and the bus messages can
    // still follow, so tests that check those wait for the command or future as well. The default
    // argument is evaluated at the call, which lets a timeout name the test's own line.
    void WaitFinished(const std::source_location& where = std::source_location::current())
    {
        TestSupport::WaitUntil([&] { return vm->PipelineState() == PipelineState::Finished; }, "the footer's Finished state",
                               where);
    }

    // A run that ended without bringing the client current: its finish text, the bar at 0 and the
    // button offered again, ".updater" kept for the next run, the folder let go, no version saved
    // and no finish message on the bus.
    void ExpectEndedWithoutInstalling(const QString& text)
    {
        EXPECT_EQ(vm->ProgressText(), text);
        EXPECT_EQ(vm->ProgressValue(), Decimal(0));
        EXPECT_TRUE(vm->IsUpdateButtonEnabled());
        EXPECT_TRUE(fs::exists(folder / ".updater"));
        // TryAcquire gives null while someone holds the folder, so anything else shows that the
        // ended run has let go of it.
        EXPECT_NE(FolderLock::TryAcquire(folder.Path()), nullptr);
        EXPECT_FALSE(versions->CurrentVersion().has_value());
        EXPECT_FALSE(fs::exists(folder / "version.dat"));
        // Busy(false) can arrive after the Finished state, so comparing the list at once could
        // find it one entry short. In a successful run "Finished" is sent before Busy(false), so
        // once that is last, a wrongly sent finish message would already be in the list.
        TestSupport::WaitUntil([&] {
            const auto sent = bus->Sent();
            return !sent.empty() && sent.back() == "Busy(false)";
        });
        EXPECT_EQ(bus->Sent(), (std::vector<std::string>{"Busy(true)", "Busy(false)"}));
    }

    // Members are destroyed in reverse order: the footer goes before the services it was given,
    // and the folder and the servers outlive them all.
    TestSupport::FileServerFixture servers;
    TestSupport::TempDir folder;
    std::shared_ptr<ConfigurationService> configuration;
    std::shared_ptr<UpdaterService> updater;
    std::shared_ptr<VersionService> versions;
    std::unique_ptr<FooterViewModel> vm;
    // Being a member initialiser, this runs before the constructor's body creates the footer, so
    // the recorder is listening from the footer's first message on. The names pair with the
    // message types by position.
    std::unique_ptr<BusRecorder> bus = BusRecorder::Of<BusyStateMessage, UpdateFinishedMessage>({"Busy", "Finished"});
    Observed seen;
};

} // namespace

TEST(FooterViewModelUpdateTests, AnUpdateRunsThroughThePhasesWithABarThatNeverGoesBackAndSavesTheVersion)
{
    UpdateRun run;
    // Version 0 against 2 means the client is behind, and the footer then offers the button
    // instead of starting a run. The message is handled through the event loop, hence the wait for
    // the command.
    MessageBus::Current().SendMessage(UpdaterInitializedMessage{true, 0, 2, 0});
    TestSupport::WaitUntil([&] { return run.vm->UpdateCommand()->CanExecute(); });
    ASSERT_EQ(run.vm->ProgressText(), QStringLiteral("Доступны обновления. Нажмите кнопку для их установки."));

    ASSERT_TRUE(run.vm->UpdateCommand()->TryExecute());
    run.WaitFinished();
    // The finish message, Busy(false) and the removal of ".updater" may still be on their way in
    // the Finished state. The checks below need the command to have ended.
    TestSupport::WaitUntil([&] { return !run.vm->UpdateCommand()->IsExecuting(); });

    EXPECT_EQ(run.seen.Phases, (std::vector<PipelineState>{PipelineState::Checking, PipelineState::Downloading,
                                                           PipelineState::Decompressing, PipelineState::Finished}));
    for (const auto phase : {PipelineState::Checking, PipelineState::Downloading, PipelineState::Decompressing}) {
        // A phase without values gets an empty list here, and the loop below then does nothing.
        // The comparison is strict: 10, 35, 35 fails at step 2, so a signal that repeats the same
        // value counts as an error too.
        const auto& values = run.seen.Values[phase];
        // The first value is the phase switch's share; from there the bar only moves forward.
        for (std::size_t i = 1; i < values.size(); ++i)
            EXPECT_GT(values[i], values[i - 1]) << "phase " << static_cast<int>(phase) << " step " << i;
    }
    // A phase whose work was all done before it opened starts at 100, where the bar already stood,
    // and has nowhere to move; every other phase moves the bar.
    for (const auto phase : {PipelineState::Downloading, PipelineState::Decompressing}) {
        if (run.seen.Values[phase].empty()) {
            EXPECT_EQ(run.seen.AtOpening[phase], Decimal(100)) << "phase " << static_cast<int>(phase);
        }
    }

    EXPECT_EQ(run.vm->ProgressValue(), Decimal(100));
    EXPECT_EQ(run.vm->ProgressPercentage(), QStringLiteral("100%"));
    EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Обновление завершено."));
    EXPECT_FALSE(run.vm->IsUpdateButtonEnabled());
    // The finish is announced while the launcher still counts as busy, and the order of the three
    // messages is part of the check.
    EXPECT_EQ(run.bus->Sent(), (std::vector<std::string>{"Busy(true)", "Finished", "Busy(false)"}));
    EXPECT_EQ(ClientFiles(run.folder.Path()), run.servers.Release().ExpectedClientFiles());
    EXPECT_FALSE(fs::exists(run.folder / ".updater"));

    // A second service reads the file again, so this checks what was saved and not what the first
    // one remembers. A missing version is an empty optional, which is unequal to 2 and fails
    // without throwing.
    VersionService reread(run.folder.Path());
    TestSupport::Await(reread.InitAsync());
    EXPECT_EQ(reread.CurrentVersion(), 2);
}

TEST(FooterViewModelUpdateTests, AStartupCheckOfACurrentClientEndsAtHundredWithoutSavingOrAnnouncing)
{
    UpdateRun run;
    for (const auto& [path, contents] : run.servers.Release().ExpectedClientFiles()) {
        fs::create_directories((run.folder / path).parent_path());
        // The temporary stream is closed at the end of the statement, so the contents are on disk
        // before the check reads them.
        std::ofstream(run.folder / path, std::ios::binary) << contents;
    }
    // A work folder left from earlier. Without it, the later check that ".updater" is gone would
    // pass even if the run deleted nothing.
    fs::create_directories(run.folder / ".updater");

    // With both versions at 2 the footer starts the check itself, inside its initialization
    // command and with no press. That is why the wait below is on that command.
    MessageBus::Current().SendMessage(UpdaterInitializedMessage{true, 2, 2, 0});
    run.WaitFinished();
    TestSupport::WaitUntil([&] { return !run.vm->InitializationCommand()->IsExecuting(); });

    // The download phase opens even with nothing to fetch, while decompression is left out.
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
    TestSupport::LongStallLimit stallLimit; // only the cancel can end the held download
    UpdateRun run;
    // One piece of the chunked file is held back until the server stops.
    const auto& chunked = run.servers.Release().File(2, "data/chunked.bin");
    // The middle one of the three pieces, numbered from 0. The server knows it by its path, not by
    // the full URL.
    const std::string held = run.servers.ServedPath(chunked.DownloadUrl + "/1.chunk");
    run.servers.Server(0).SetBehaviour(held, TestSupport::ServerBehaviour::Delayed(TestSupport::HoldTime));

    (void)run.vm->ExecuteFullCheck();
    // Both conditions are needed: the phase shows that checking is over, and the request shows
    // that the held transfer has really begun. The file can't be completed while that piece is
    // held, so the cancel meets an unfinished download.
    TestSupport::WaitUntil([&] {
        return run.vm->PipelineState() == PipelineState::Downloading && run.servers.Server(0).RequestCount(held) > 0;
    });
    ASSERT_TRUE(run.vm->CancelCommand()->TryExecute());
    run.WaitFinished();

    run.ExpectEndedWithoutInstalling(QStringLiteral("Обновление отменено."));
}

TEST(FooterViewModelUpdateTests, ARunWithAFileTheServerDoesNotHaveEndsInErrorAndKeepsTheWorkFolderAndTheVersion)
{
    UpdateRun run;
    const auto& missing = run.servers.Release().File(1, "data/file3.bin");
    // Of the fourteen files this one alone fails.
    run.servers.Server(0).SetBehaviour(run.servers.ServedPath(missing.DownloadUrl), TestSupport::ServerBehaviour::Fail(404));
    TestSupport::LogCapture log;

    MessageBus::Current().SendMessage(UpdaterInitializedMessage{true, 0, 2, 0});
    TestSupport::WaitUntil([&] { return run.vm->UpdateCommand()->CanExecute(); });
    ASSERT_TRUE(run.vm->UpdateCommand()->TryExecute());
    run.WaitFinished();
    TestSupport::WaitUntil([&] { return !run.vm->UpdateCommand()->IsExecuting(); });

    run.ExpectEndedWithoutInstalling(QStringLiteral("Произошла ошибка при проверке обновлений."));
    // The two lines come from different levels: the first says that the button's run failed, the
    // second names the file behind it. One of each means that the failure was reported once and no
    // other file was affected.
    EXPECT_EQ(log.Count(LogLevel::Error, "Ошибка при выполнении обновления."), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Files not brought up to date: 1 (data/file3.bin)"), 1);
    // Everything else was installed.
    auto expected = run.servers.Release().ExpectedClientFiles();
    // The other thirteen files are in place although the run failed. Because no version was saved,
    // the client still doesn't count as current.
    expected.erase("data/file3.bin");
    EXPECT_EQ(ClientFiles(run.folder.Path()), expected);
}

TEST(FooterViewModelUpdateTests, AFailedInitialisationShowsItsTextAndStartsNothing)
{
    UpdateRun run;
    // Loading the configuration in UpdateRun may already have left requests here. Cleared, the
    // list holds just what follows the message.
    run.servers.Server(0).ClearRequests();
    MessageBus::Current().SendMessage(UpdaterInitializedMessage{false, 0, 0, 0});
    // An idle command alone proves nothing, since it is idle before the message is handled too.
    // The changed text shows that the message has been dealt with.
    TestSupport::WaitUntil([&] { return !run.vm->InitializationCommand()->IsExecuting() &&
                                        run.vm->ProgressText() != QStringLiteral("Загрузка конфигурации..."); });
    // Gives a run started by mistake the chance to show itself before the checks that nothing
    // happened.
    TestSupport::DrainEvents();

    EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Не удалось загрузить информацию об обновлениях."));
    EXPECT_FALSE(run.vm->UpdateCommand()->CanExecute());
    EXPECT_EQ(run.vm->PipelineState(), PipelineState::Idle);
    EXPECT_TRUE(run.bus->Sent().empty());
    EXPECT_TRUE(run.servers.Server(0).Requests().empty());
    // Not even the lock file is there, so the folder is left alone until a run begins.
    EXPECT_TRUE(fs::is_empty(run.folder.Path()));
}

TEST(FooterViewModelUpdateTests, ASecondRunOnTheFolderFailsAtOnceWhereverTheFirstIsAndChangesNothing)
{
    // The last case sets how long the lock must last: past the deletion of ".updater", up to the
    // finish message. If it were dropped together with the work folder, the second run would get
    // in there and raise events.
    const struct {
        const char* Name;
        std::optional<PipelineState> At; // none: when the first run announces its finish
    } cases[] = {
        {"while the first checks", PipelineState::Checking},
        {"while the first downloads", PipelineState::Downloading},
        {"while the first decompresses", PipelineState::Decompressing},
        {"at the first's finish, before its work folder is deleted", PipelineState::Finished},
        {"after the first's work folder is deleted, at its finish message", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        UpdateRun run;
        // A second launcher on the same folder: its own updater, version service and footer.
        auto updater = std::make_shared<UpdaterService>(run.configuration);
        std::atomic<int> secondEvents{0};
        // Counts whatever the second updater reports. It is atomic so that the count also holds
        // for events raised on worker threads.
        const auto counting = updater->Events().Subscribe([&](const auto&) { ++secondEvents; });
        FooterViewModel second(updater, std::make_shared<VersionService>(run.folder.Path()),
                               FooterViewModel::Options{run.folder.Path(), true});
        // A default-constructed QFuture already reports itself finished, so the wait below has to
        // check "started" as well.
        QFuture<void> secondRun;
        bool started = false;
        // The flag is set before the call, so a further signal or message, even one arriving
        // during the call, starts no third run.
        const auto start = [&] {
            if (!started) {
                started = true;
                secondRun = second.ExecuteFullCheck();
            }
        };
        if (c.At)
            QObject::connect(run.vm.get(), &FooterViewModel::PipelineStateChanged, run.vm.get(), [&] {
                if (run.vm->PipelineState() == *c.At)
                    start();
            });
        const auto announced = MessageBus::Current().Listen<UpdateFinishedMessage>([&](const auto&) {
            if (!c.At)
                start();
        });
        TestSupport::LogCapture log;

        const QFuture<void> first = run.vm->ExecuteFullCheck();
        TestSupport::WaitUntil([&] { return first.isFinished() && started && secondRun.isFinished(); });

        EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Обновление завершено."));
        EXPECT_EQ(second.ProgressText(), QStringLiteral("Произошла ошибка при проверке обновлений."));
        // One lock line from two runs: the first got the folder and the second was refused. All
        // captured lines are printed if the count is off.
        EXPECT_EQ(log.Count(LogLevel::Error, LockLine(run.folder.Path())), 1) << testing::PrintToString(log.Lines());
        EXPECT_EQ(log.Count(LogLevel::Error, "Ошибка при выполнении полной проверки обновлений."), 1);
        EXPECT_EQ(secondEvents.load(), 0);
        EXPECT_EQ(ClientFiles(run.folder.Path()), run.servers.Release().ExpectedClientFiles());
        EXPECT_FALSE(fs::exists(run.folder / ".updater"));
    }
}

TEST(FooterViewModelUpdateTests, TheFolderIsLockedAcrossProcessesUntilTheHolderEndsOrIsKilled)
{
    UpdateRun run;
    TestSupport::LogCapture log;
    {
        Holder other(run.folder.Path());
        // Stops the test here if the other process didn't get the lock, since the refusal below
        // would then prove nothing.
        ASSERT_EQ(other.Answer(), "held");
        const QFuture<void> refused = run.vm->ExecuteFullCheck();
        TestSupport::WaitUntil([&] { return refused.isFinished(); });
        EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Произошла ошибка при проверке обновлений."));
        EXPECT_EQ(log.Count(LogLevel::Error, LockLine(run.folder.Path())), 1);
        // Nothing but the lock file is in the client folder.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(run.folder.Path()))
            names.push_back(entry.path().filename().string());
        // The refusal comes before ".updater" is created, so a refused run leaves no trace of its
        // own.
        EXPECT_EQ(names, std::vector<std::string>{FolderLock::FileName});
        // Called inside the block so that the holder dies by the kill and not by the orderly end
        // in its destructor.
        other.Kill();
    }

    // The killed holder's lock is gone; while this run holds it, another process is refused.
    std::string duringTheRun;
    // The handler blocks the run's own UI thread until the other process has answered, so the
    // answer belongs to the download phase. It is copied out before the temporary Holder is
    // destroyed at the end of the statement.
    QObject::connect(run.vm.get(), &FooterViewModel::PipelineStateChanged, run.vm.get(), [&] {
        if (run.vm->PipelineState() == PipelineState::Downloading && duringTheRun.empty())
            duringTheRun = Holder(run.folder.Path()).Answer();
    });
    const QFuture<void> done = run.vm->ExecuteFullCheck();
    TestSupport::WaitUntil([&] { return done.isFinished(); });
    EXPECT_EQ(duringTheRun, "busy");
    EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Обновление завершено."));
    EXPECT_EQ(ClientFiles(run.folder.Path()), run.servers.Release().ExpectedClientFiles());
    // This process is still alive, so the lock was given up by the finished run and not by a
    // process ending.
    EXPECT_EQ(Holder(run.folder.Path()).Answer(), "held");
}

TEST(FooterViewModelUpdateTests, LinksInTheWorkFolderAreRemovedNeverWrittenThrough)
{
    // What the link names holds files under the names the run writes there, in folders the run would
    // find in place (parts and temporary files are deleted once used, so a write through the link
    // shows as a changed or missing file).
    const struct {
        const char* Name;
        const char* Link; // below the client folder
        bool FileLink;    // a link to the first file of Behind
        // Paths below the link's target. With the link ".updater/data", "chunked.bin.gz/0.part" is
        // what the run would reach as ".updater/data/chunked.bin.gz/0.part", the same place that
        // "data/chunked.bin.gz/0.part" names behind a link at ".updater".
        std::vector<std::string> Behind;
    } cases[] = {
        {"the work folder", ".updater", false, {"Game.exe.gz", "data/chunked.bin.gz/0.part", "data/file0.bin.gz"}},
        {"a part folder", ".updater/data", false, {"chunked.bin.gz/0.part", "file0.bin.gz", "file3.bin.tmp"}},
        {"a chunked file's part folder", ".updater/data/chunked.bin.gz", false, {"0.part", "1.part"}},
        {"a part file", ".updater/Game.exe.gz", true, {"precious.txt"}},
        {"a temporary file", ".updater/data/file3.bin.tmp", true, {"precious.txt"}},
        {"a folder link where a temporary file goes", ".updater/Game.exe.tmp", false, {"precious.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        UpdateRun run;
        TestSupport::TempDir outside;
        const fs::path elsewhere = outside / "elsewhere";
        fs::create_directories(elsewhere);
        std::map<std::string, std::string> behind;
        for (const auto& name : c.Behind) {
            // Each file's text contains its own name, so a file that was overwritten or swapped
            // with another differs from the map.
            behind[name] = "precious " + name;
            fs::create_directories((elsewhere / name).parent_path());
            std::ofstream(elsewhere / name, std::ios::binary) << behind[name];
        }
        const fs::path link = run.folder / c.Link;
        // The folders above the link are real ones; the link itself is the one thing out of place.
        // For ".updater" the parent is the client folder, which already exists.
        fs::create_directories(link.parent_path());
        // Where the system refuses to create the link, the case is skipped without failing.
        if (!(c.FileLink ? TestSupport::Links::MakeFileLink(link, elsewhere / c.Behind.front())
                         : TestSupport::Links::MakeFolderLink(link, elsewhere)))
            continue;

        const QFuture<void> done = run.vm->ExecuteFullCheck();
        TestSupport::WaitUntil([&] { return done.isFinished(); });

        // Checked before the branch for Wine, because the files behind the link must be untouched
        // whether the run succeeds or fails.
        EXPECT_EQ(ClientFiles(elsewhere), behind);
        if (TestSupport::Links::UnderWine()) {
            // Wine removes no reparse point through the Windows calls: the run fails instead.
            EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Произошла ошибка при проверке обновлений."));
            EXPECT_TRUE(TestSupport::Links::Exists(link));
            continue;
        }
        EXPECT_EQ(run.vm->ProgressText(), QStringLiteral("Обновление завершено."));
        EXPECT_EQ(ClientFiles(run.folder.Path()), run.servers.Release().ExpectedClientFiles());
        // A plain fs::exists follows links and would call a link with a missing target absent.
        // This check asks about the link itself.
        EXPECT_FALSE(TestSupport::Links::Exists(run.folder / ".updater"));
    }
}
