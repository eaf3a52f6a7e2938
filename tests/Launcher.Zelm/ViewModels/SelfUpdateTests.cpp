// The launcher's self-update against a test server serving a generated package: the package is
// unpacked into ".selfupdate", its "Launcher.exe" (the argument-recording program) is started with
// "-update" and the program folder, and the process exit is asked for with code 0. Every failure
// leaves the launcher running with its error text, ".selfupdate" removed and nothing written
// outside it.

#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Util/ProcessExit.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"

#include "Support/EventLoop.h"
#include "Support/Links.h"
#include "Support/HttpTestServer.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"

#include "Updater.Core/Platform/DirectoryTree.h"
#include "Updater.Core/Platform/Utf8.h"

#include "UpdateRoadFakes.h"
#include "ZipBuilder.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Launcher::Zelm::Enums::PipelineState;
using Launcher::Zelm::Messages::BusyStateMessage;
using Launcher::Zelm::Util::ProcessExit;
using Launcher::Zelm::ViewModels::FooterViewModel;
using Updater::Core::Common::Decimal;
using Updater::Core::Logging::LogLevel;
using namespace UpdateRoadTests;

namespace {

// Binary mode keeps the bytes of programs and packages as they are on Windows too. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names of the direct children only, as a set, so the order in which the system lists them does
// not matter. A missing folder throws.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The stand-in installer: the argument-recording program, executable.
ZipEntry Installer(std::string name = "Launcher.exe", unsigned mode = 0755)
{
    // The mode is stored in the archive entry. With 0755 the unpacked file can be started outside
    // Windows; the failure test passes 0644 to get one that cannot.
    return {std::move(name), ReadFile(ARGS_RECORDER_PATH), mode};
}

// Gives each test a program folder with a single old file, a server, and an exit hook that notes
// the code instead of ending the test process. The folder's exact content is compared afterwards,
// so anything left behind is noticed.
class SelfUpdate : public testing::Test {
protected:
    SelfUpdate()
    {
        fs::create_directories(app);
        std::ofstream(app / "old.txt") << "the running launcher";
        // The started installer inherits the environment and learns from this variable where to
        // write its record.
        qputenv("ARGS_RECORDER_OUT", QByteArray::fromStdString(record.string()));
        // Set returns the hook it replaces. The new one captures this, so the destructor has to
        // put the old one back before the fixture is gone.
        previousExit_ = ProcessExit::Set([this](int code) { exitCodes.push_back(code); });
    }

    ~SelfUpdate() override
    {
        ProcessExit::Set(previousExit_);
        qunsetenv("ARGS_RECORDER_OUT");
        std::error_code ignored;
        // The record lies outside the temporary folder and is not removed with it. The error code
        // form does not throw, and tests that start no program have no record to remove.
        fs::remove(record, ignored);
    }

    // The test server speaks plain http, so it is allowed unless a test wants to see it refused.
    std::unique_ptr<FooterViewModel> MakeFooter(bool allowHttp = true)
    {
        return std::make_unique<FooterViewModel>(updater, versions, FooterViewModel::Options{app, allowHttp});
    }

    // The scratch file must not outlive the call: the failure test lists the root folder and
    // expects nothing there but the program folder.
    std::string Package(const std::vector<ZipEntry>& entries) { return BuildZip(entries, root / "scratch.zip"); }

    // Returns once the self-update has finished, whether it succeeded or failed; the tests tell
    // the two apart by the text, the log and the exit codes.
    static void Run(FooterViewModel& vm, const std::string& url)
    {
        auto done = vm.ExecuteSelfUpdate(QString::fromStdString(url));
        TestSupport::WaitUntil([&] { return done.isFinished(); });
    }

    // The started program writes its record on its own time.
    nlohmann::json WaitForRecord() const
    {
        // A file written by another process raises no event here. The timer wakes the loop every
        // 10 ms so that the condition is looked at again.
        QTimer wake;
        wake.start(10);
        // The file exists before it is complete. The line end shows that the first line has been
        // written whole and can be parsed.
        TestSupport::WaitUntil([&] { return fs::exists(record) && ReadFile(record).find('\n') != std::string::npos; });
        std::istringstream lines(ReadFile(record));
        std::string first;
        std::getline(lines, first);
        return nlohmann::json::parse(first);
    }

    // Must stay above app and record: members are initialised in the order of their declaration,
    // and both paths are built from it.
    TestSupport::TempDir root;
    // A program folder whose name is outside any ANSI code page but UTF-8's, with spaces: the
    // installer's folder argument must be quoted whole on Windows.
    fs::path app = root / Updater::Core::Platform::Utf8::ToPath("программа и ゲーム");
    // Beside the root folder, not in it, so the record does not appear when a test lists the root.
    // The name is taken from the temporary folder, so fixtures do not share a record.
    fs::path record = root.Path().parent_path() / (root.Path().filename().string() + "-record.json");
    TestSupport::HttpTestServer server;
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<FakeVersionService> versions = std::make_shared<FakeVersionService>();
    std::vector<int> exitCodes;

private:
    ProcessExit::Hook previousExit_;
};

} // namespace

TEST_F(SelfUpdate, ThePackageIsUnpackedAndItsInstallerStartedWithTheProgramFolderThenTheProcessEnds)
{
    // 1,200,000 bytes served after a HEAD announcing 3,000,000: the progress is of the announced length.
    const std::string package = BuildZipOfSize({Installer(), {"readme.txt", "new launcher"}, {"lib/extra.dll", "lib"}},
                                               1'200'000, root / "scratch.zip");
    server.SetFile("/launcher/Launcher.zip", package);
    TestSupport::ServerBehaviour head = TestSupport::ServerBehaviour::Answer(200, std::string(3'000'000, 'x'), "application/zip");
    // The prepared answer is used up by the first request, the HEAD. The GET that follows is
    // served the package itself.
    head.Times = 1;
    server.SetBehaviour("/launcher/Launcher.zip", head);
    auto vm = MakeFooter();
    std::vector<QString> texts;
    std::vector<Decimal> values;
    // Both connections are made before the run, so the first text and the first value are caught
    // as well.
    QObject::connect(vm.get(), &FooterViewModel::ProgressTextChanged, vm.get(), [&] { texts.push_back(vm->ProgressText()); });
    QObject::connect(vm.get(), &FooterViewModel::ProgressValueChanged, vm.get(), [&] { values.push_back(vm->ProgressValue()); });
    const auto bus = BusRecorder::Of<BusyStateMessage>({"Busy"});

    Run(*vm, server.Url("launcher/Launcher.zip"));

    // Ends the test if no exit was asked for, since the wait for the record would then be for a
    // program that was not started.
    ASSERT_EQ(exitCodes, std::vector<int>{0});
    const auto started = WaitForRecord();
    const fs::path selfUpdate = app / ".selfupdate";
    // The program folder ends with the system's separator.
    EXPECT_EQ(started["args"], nlohmann::json::array({"-update", Updater::Core::Platform::Utf8::FromPath(app) +
                                                                     char(fs::path::preferred_separator)}));
    // The program reports its folder with links resolved, and a temporary folder may lie behind
    // one, so the expected path is made canonical too.
    EXPECT_EQ(Updater::Core::Platform::Utf8::ToPath(started["cwd"].get<std::string>()), fs::canonical(selfUpdate));
    // The downloaded Launcher.zip is no longer among the files: it is removed after unpacking.
    // padding.bin is what brings the package to its size.
    EXPECT_EQ(Names(selfUpdate), (std::set<std::string>{"Launcher.exe", "lib", "padding.bin", "readme.txt"}));
    EXPECT_EQ(ReadFile(selfUpdate / "lib" / "extra.dll"), "lib");
    EXPECT_EQ(Names(app), (std::set<std::string>{".selfupdate", "old.txt"}));

    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Обновление лаунчера..."), QStringLiteral("Распаковка обновления...")}));
    // One value per 81,920-byte block written, rounded to two decimals; the last block is short.
    std::vector<Decimal> expected;
    // One block is 81,920 / 3,000,000 = 2.7307 %, shown as 2.73. Eight blocks are 21.8453 %,
    // rounded up to 21.85. Fourteen full blocks make 1,146,880 bytes or 38.23 %, and the last
    // 53,120 bytes bring the total to 1,200,000, which is 40.00 % of the announced length.
    for (const char* value : {"2.73", "5.46", "8.19", "10.92", "13.65", "16.38", "19.11", "21.85", "24.58", "27.31",
                              "30.04", "32.77", "35.50", "38.23", "40.00"})
        expected.push_back(Decimal::Parse(value));
    EXPECT_EQ(values, expected);
    EXPECT_EQ(vm->ProgressPercentage(), QStringLiteral("40%"));

    const auto requests = server.RequestsFor("/launcher/Launcher.zip");
    // One request to learn the length and one to fetch the package; nothing is asked twice.
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].Method, "HEAD");
    EXPECT_EQ(requests[1].Method, "GET");
    EXPECT_TRUE(bus->Sent().empty());
    EXPECT_EQ(vm->PipelineState(), PipelineState::Idle);
    EXPECT_FALSE(vm->IsUpdateButtonEnabled());
}

TEST_F(SelfUpdate, EveryFailureLeavesTheLauncherRunningWithNothingWrittenOutsideTheFolder)
{
    // The cases name their fields, and C++ wants them in the order declared here. Path is where
    // the package is put on the server and Url is what the launcher asks for, so a case can make
    // the two differ.
    struct Case {
        const char* Name;
        std::vector<ZipEntry> Entries{}; // empty: Served is used as it stands
        std::string Served{};
        std::string Path = "/launcher/Launcher.zip";
        std::string Url = "launcher/Launcher.zip";
        std::optional<TestSupport::ServerBehaviour> Behaviour{};
        bool AllowHttp = true;
        std::string Error;
    };
    // An absolute path inside the temporary root, so a file wrongly written there is found by the
    // checks and cleaned up with the folder.
    const std::string outside = (root / "abs-evil.txt").string();
    // The HEAD announces 100 bytes; the GET then serves the whole package.
    TestSupport::ServerBehaviour shortHead = TestSupport::ServerBehaviour::Answer(200, std::string(100, 'x'), "application/zip");
    shortHead.Times = 1;
    // Error is a part of the text expected in the log. Where an entry must be refused, a good
    // installer stands before it, so merely skipping that entry would let the update go through
    // and the case would fail. The entry named Launcher.zip collides with the downloaded package,
    // which lies in the same folder while it is unpacked. With a URL ending in a slash, nothing is
    // left after the last slash to name the file.
    const Case cases[] = {
        {.Name = "a HEAD reply without a length", .Behaviour = TestSupport::ServerBehaviour::Answer(200, "", "application/zip"),
         .Error = "IOException: Не удалось получить размер файла обновления."},
        {.Name = "a missing package", .Path = "/elsewhere", .Error = "status code 404"},
        {.Name = "a package longer than its HEAD announced", .Entries = {Installer()}, .Behaviour = shortHead,
         .Error = "longer than the limit of 100 bytes"},
        {.Name = "a corrupt archive", .Served = std::string(5000, 'x'), .Error = "не читается"},
        {.Name = "a package whose Launcher.exe has a changed byte",
         .Served = WithDamagedEntry(Package({{"readme.txt", "r"}, {.Name = "Launcher.exe", .Contents = Installer().Contents,
                                                                   .Mode = 0755, .Stored = true}}),
                                    "Launcher.exe"),
         .Error = "контрольная сумма записи 'Launcher.exe' не совпадает"},
        {.Name = "a package without Launcher.exe", .Entries = {{"readme.txt", "r"}},
         .Error = "FileNotFoundException: Файл обновления не найден."},
        {.Name = "Launcher.exe below the top level", .Entries = {Installer("bin/Launcher.exe")},
         .Error = "FileNotFoundException: Файл обновления не найден."},
        {.Name = "a URL ending in a slash", .Entries = {Installer()}, .Path = "/launcher/", .Url = "launcher/",
         .Error = "Недопустимое имя файла обновления: ''"},
        {.Name = "an entry climbing out", .Entries = {Installer(), {"../evil.txt", "x"}}, .Error = "отклонена: '../evil.txt'"},
        {.Name = "an entry climbing out below a folder", .Entries = {Installer(), {"sub/../../evil.txt", "x"}},
         .Error = "отклонена: 'sub/../../evil.txt'"},
        {.Name = "an absolute entry", .Entries = {Installer(), {outside, "x"}}, .Error = "отклонена: '" + outside + "'"},
        {.Name = "an entry with a drive", .Entries = {Installer(), {"C:/evil.txt", "x"}}, .Error = "отклонена: 'C:/evil.txt'"},
        {.Name = "an entry with backslashes climbing out", .Entries = {Installer(), {"..\\evil.txt", "x"}},
         .Error = "отклонена: '..\\evil.txt'"},
        {.Name = "a link entry", .Entries = {Installer(), {"escape", "..", 0777, true}}, .Error = "отклонена: 'escape'"},
        {.Name = "an entry whose file already exists", .Entries = {Installer(), {"Launcher.zip", "again"}},
         .Error = "уже существует"},
#ifdef _WIN32
        {.Name = "an installer that cannot be started", .Entries = {{"Launcher.exe", "not a program"}},
         .Error = "Не удалось запустить процесс"},
#else
        {.Name = "an installer that cannot be started", .Entries = {Installer("Launcher.exe", 0644)},
         .Error = "Не удалось запустить процесс"},
#endif
        {.Name = "a package over plain http where the build refuses it", .Entries = {Installer()}, .AllowHttp = false,
         .Error = "принимается только по https"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The server is shared by all cases, so prepared answers that were not used up and the
        // requests of the case before must go first.
        server.ClearBehaviours();
        server.ClearRequests();
        server.SetFile(c.Path, c.Entries.empty() ? c.Served : Package(c.Entries));
        if (c.Behaviour)
            server.SetBehaviour(c.Path, *c.Behaviour);
        auto vm = MakeFooter(c.AllowHttp);
        TestSupport::LogCapture log;

        Run(*vm, server.Url(c.Url));

        // The user sees the same short text for every failure; the cause is found only in the log.
        EXPECT_EQ(vm->ProgressText(), QStringLiteral("Ошибка при обновлении лаунчера."));
        ASSERT_EQ(log.Count(LogLevel::Error, "Ошибка при самобновлении лаунчера"), 1);
        EXPECT_NE(log.AllText().find(c.Error), std::string::npos) << log.AllText();
        EXPECT_TRUE(exitCodes.empty());
        // The .selfupdate folder is gone and the old file is still there.
        EXPECT_EQ(Names(app), std::set<std::string>{"old.txt"});
        // Entries that climb out by one or two levels would show up here or in the program folder.
        EXPECT_EQ(Names(root.Path()), std::set<std::string>{app.filename().string()});
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_FALSE(fs::exists(record));
        EXPECT_EQ(vm->PipelineState(), PipelineState::Idle);
        // The refusal comes before anything is sent, even the HEAD.
        if (!c.AllowHttp) {
            EXPECT_TRUE(server.Requests().empty());
        }
        // Without this the case of the missing package would find the file of an earlier case
        // under the same path and get no 404.
        server.RemoveFile(c.Path);
    }
}

TEST_F(SelfUpdate, ALinkInPlaceOfTheSelfUpdateFolderIsRemovedNeverEntered)
{
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    // Launcher.exe has the name of a file in the package, so unpacking through the link would
    // overwrite "second", and readme.txt would appear as a third name.
    std::ofstream(elsewhere / "a.txt") << "first";
    std::ofstream(elsewhere / "Launcher.exe") << "second";
    if (!TestSupport::Links::MakeFolderLink(app / ".selfupdate", elsewhere))
        GTEST_SKIP() << "no folder link can be made here";
    server.SetFile("/launcher/Launcher.zip", Package({Installer(), {"readme.txt", "new launcher"}}));
    auto vm = MakeFooter();

    Run(*vm, server.Url("launcher/Launcher.zip"));

    EXPECT_EQ(Names(elsewhere), (std::set<std::string>{"Launcher.exe", "a.txt"}));
    EXPECT_EQ(ReadFile(elsewhere / "a.txt"), "first");
    EXPECT_EQ(ReadFile(elsewhere / "Launcher.exe"), "second");
    if (TestSupport::Links::UnderWine()) {
        // Wine removes no reparse point through the Windows calls: the self-update fails instead.
        EXPECT_EQ(vm->ProgressText(), QStringLiteral("Ошибка при обновлении лаунчера."));
        EXPECT_TRUE(exitCodes.empty());
        return;
    }
    ASSERT_EQ(exitCodes, std::vector<int>{0});
    // The record itself is not looked at. The wait lets the started program finish writing before
    // the fixture removes the record and the folders.
    WaitForRecord();
    // Kind tells a link from a folder, so this shows that a real folder has taken the link's place
    // and not just that the path leads to one.
    EXPECT_EQ(Updater::Core::Platform::DirectoryTree::Kind(app / ".selfupdate"),
              Updater::Core::Platform::DirectoryTree::EntryKind::Folder);
    EXPECT_EQ(Names(app / ".selfupdate"), (std::set<std::string>{"Launcher.exe", "readme.txt"}));
}
