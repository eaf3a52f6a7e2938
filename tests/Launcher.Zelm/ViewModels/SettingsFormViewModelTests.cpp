/*
 * Runs the settings form's view model against a real VersionService and real files in a temporary
 * folder, with a recording window service in place of message windows. A test lays out the program
 * and documents folders, builds the view model, delivers a busy message where it needs enabled
 * buttons, clicks a command and then reads back what is left: flags, log lines, shown texts, the
 * saved file or the records of started installers. The order matters, because files are looked for
 * when a busy message arrives, so a file created or removed later does not change a flag.
 */
#include "Launcher.Zelm/ViewModels/Content/SettingsFormViewModel.h"

#include "Launcher.Zelm/Services/Impl/AuthService.h"
#include "Launcher.Zelm/Services/Impl/VersionService.h"
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"

#include "RecordingWindowService.h"
#include "Undeletable.h"
#include "ViewModelTestSupport.h"

#include "Support/Deadline.h"
#include "Support/Links.h"
#include "Support/ScriptedWebApiServer.h"
#include "Support/TempDir.h"
#include "Support/Unprivileged.h"

#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Services/Implementations/AesSecureStore.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace Launcher::Zelm;
using namespace Launcher::Zelm::Messages;
using namespace LauncherTests;
using Enums::Languages;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::LogLevel;
using ViewModels::Content::SettingsFormViewModel;
using Lines = std::vector<std::string>;

namespace {

// One value for the four buttons, so a single EXPECT_EQ compares them together and the output
// operator names each flag when it fails. The expected values in the tests are brace lists without
// names, so changing the order of the fields silently changes their meaning.
struct Flags {
    bool fullCheck, clearCache, directX, libs;
    friend bool operator==(const Flags&, const Flags&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Flags& f)
    {
        return out << "{fullCheck " << f.fullCheck << ", clearCache " << f.clearCache << ", directX " << f.directX
                   << ", libs " << f.libs << "}";
    }
};

// Reads the flags the buttons are bound to, while CommandsOf asks the commands themselves. Tests
// compare both with the same expected value, so a button cannot look enabled while its command
// refuses, or the other way round.
Flags FlagsOf(const SettingsFormViewModel& vm)
{
    return {vm.FullCheckButtonEnabled(), vm.ClearCacheButtonEnabled(), vm.SetupDirectXButtonEnabled(),
            vm.SetupLibsButtonEnabled()};
}

Flags CommandsOf(const SettingsFormViewModel& vm)
{
    return {vm.FullCheckCommand()->CanExecute(), vm.ClearCacheCommand()->CanExecute(),
            vm.SetupDirectXCommand()->CanExecute(), vm.SetupLibsCommand()->CanExecute()};
}

// "version.dat" with the three values.
void WriteSettings(const std::filesystem::path& folder, std::int32_t version, std::int32_t launcher, std::int32_t client)
{
    std::string bytes;
    // Writes each value as four bytes, lowest first, whatever the byte order of the machine: 12,
    // 1, 7 become 0C 00 00 00 01 00 00 00 07 00 00 00. The cast to unsigned keeps the bit pattern
    // of a negative value and makes the shift plain.
    for (const std::int32_t value : {version, launcher, client})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFFU));
    // The folder may be missing at this point: the language test deletes it just before calling,
    // and relies on this write to bring it back.
    WriteFile(folder / "version.dat", bytes);
}

// The reverse of WriteSettings, in the order version, launcher, client, so index 2 is the client
// language. It uses EXPECT because ASSERT needs a function returning void; a file that is missing
// or has the wrong size fails the test but still returns three zeros.
std::array<std::int32_t, 3> ReadSettings(const std::filesystem::path& folder)
{
    QFile file(folder / "version.dat");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.size(), 12);
    std::array<std::int32_t, 3> values{};
    // The size is part of the loop condition, so a short file is never indexed past its end. For v
    // = 2 the bytes 8 to 11 are read.
    for (int v = 0; v < 3 && bytes.size() == 12; ++v) {
        std::uint32_t u = 0;
        // Where char is signed, a byte such as FF would widen to FFFFFFFF and overwrite the higher
        // bytes; going through unsigned char keeps it at 000000FF.
        for (int i = 0; i < 4; ++i)
            u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[v * 4 + i])) << (8 * i);
        values[v] = static_cast<std::int32_t>(u);
    }
    return values;
}

// GoogleTest builds a new fixture for each test, so folders, log, window and version service start
// fresh. Within a table-driven test they are shared by the rows, which is why those loops reset
// what they use.
class SettingsFormTest : public ::testing::Test {
protected:
    // The recorder programs inherit this variable when they are started and write to the file it
    // names, so it has to be set before any click. The constructor body runs after the members are
    // initialised, so recordFile already has its value.
    SettingsFormTest() { qputenv("ARGS_RECORDER_OUT", QByteArray::fromStdString(recordFile.string())); }
    ~SettingsFormTest() override { qunsetenv("ARGS_RECORDER_OUT"); }

    // Waits for the settings to be loaded before the view model is built, as the form takes its
    // language from the version service. It uses the present values of program, documents and
    // versions, so a test that wants other ones assigns them before calling.
    std::unique_ptr<SettingsFormViewModel> Make()
    {
        TestSupport::Await(versions->InitAsync());
        return std::make_unique<SettingsFormViewModel>(window, versions, QString::fromStdString(program.string()),
                                                       QString::fromStdString(documents.string()));
    }

    // In the system's own separators, as the log lines give a path.
    std::string InProgram(const std::string& relative) const { return (program / relative).make_preferred().string(); }

    // Members are initialised in the order of declaration: the paths are built from dir, and
    // versions from program. Moving dir below them would build the paths from an object that does
    // not exist yet. It is also destroyed last of them.
    TestSupport::TempDir dir;
    std::filesystem::path program = dir / "program";
    std::filesystem::path documents = dir / "documents";
    std::filesystem::path recordFile = dir / "records.jsonl";
    TestSupport::LogCapture log;
    std::shared_ptr<RecordingWindowService> window = std::make_shared<RecordingWindowService>();
    std::shared_ptr<Services::Impl::VersionService> versions = std::make_shared<Services::Impl::VersionService>(program);
};

TEST_F(SettingsFormTest, TheInstallerPathsLieBelowRedist)
{
    // In the system's own separators: "redist\\directx.exe" on Windows.
    const auto native = [](const char* path) { return QDir::toNativeSeparators(QString::fromUtf8(path)); };
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma inside the braces. The order is part of the check, as the x64
    // installer is run first.
    EXPECT_EQ(SettingsFormViewModel::VcRedistPaths(),
              (QStringList{native("redist/vsc_redist.x64.exe"), native("redist/vsc_redist.x86.exe")}));
    EXPECT_EQ(SettingsFormViewModel::DirectXPath(), native("redist/directx.exe"));
}

TEST_F(SettingsFormTest, TheActionButtonsFollowTheBusyMessagesAndTheFileTests)
{
    // Each row lays out the folder, sends its busy messages and compares the four flags. The last
    // message decides: {true, false} enables what the files allow, {false, true} disables it all,
    // and with no message everything stays disabled even when the files are there.
    const struct {
        const char* name;
        // Folders and files are listed apart because the kind counts: a folder called
        // redist/directx.exe does not enable DirectX, and a file called cache does not enable
        // clearing.
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::vector<bool> busy; // the BusyStateMessages, in order
        bool fullCheckAfter;    // FullCheck pressed at the end
        // In the order of Flags. Full check needs no file, while the libraries need just one of
        // the two installers, so x86 alone gives {true, false, false, true}.
        Flags expected;
    } cases[] = {
        {"construction, everything present", {"cache"}, {"redist/directx.exe", "redist/vsc_redist.x64.exe"}, {}, false,
         {false, false, false, false}},
        {"no run ever announced", {"cache"}, {"redist/directx.exe"}, {}, false, {false, false, false, false}},
        {"run going", {"cache"}, {"redist/directx.exe", "redist/vsc_redist.x86.exe"}, {true}, false,
         {false, false, false, false}},
        {"run over, everything present", {"cache"}, {"redist/directx.exe", "redist/vsc_redist.x64.exe"}, {true, false},
         false, {true, true, true, true}},
        {"run over, nothing present", {}, {}, {true, false}, false, {true, false, false, false}},
        {"only the x86 installer", {}, {"redist/vsc_redist.x86.exe"}, {false}, false, {true, false, false, true}},
        {"only the x64 installer", {}, {"redist/vsc_redist.x64.exe"}, {false}, false, {true, false, false, true}},
        {"a folder named like the installer", {"redist/directx.exe"}, {}, {false}, false, {true, false, false, false}},
        {"a file named cache", {}, {"cache"}, {false}, false, {true, false, false, false}},
        {"busy again", {"cache"}, {"redist/directx.exe"}, {false, true}, false, {false, false, false, false}},
        {"full check pressed", {"cache"}, {"redist/directx.exe"}, {false}, true, {false, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share the program folder, so it is emptied first; otherwise an installer left by an
        // earlier row would enable a button in a later one.
        std::filesystem::remove_all(program);
        std::filesystem::create_directories(program);
        for (const auto& folder : c.folders)
            std::filesystem::create_directories(program / folder);
        for (const auto& file : c.files)
            WriteFile(program / file, "x");
        const auto vm = Make();
        for (const bool busy : c.busy)
            Send(BusyStateMessage{busy});
        // The whole list is sent before the events are processed, so the flags are compared after
        // the last message has had its effect.
        TestSupport::DrainEvents();
        // In the row that uses this, the false message first enables full check, clearing and
        // DirectX; the click then takes back full check alone, giving {false, true, true, false}.
        if (c.fullCheckAfter)
            Click(*vm->FullCheckCommand());
        EXPECT_EQ(FlagsOf(*vm), c.expected);
        EXPECT_EQ(CommandsOf(*vm), c.expected);
        // Switching the language and closing depend neither on a run nor on files, so they must be
        // possible in every row, the busy ones included.
        EXPECT_TRUE(vm->SwitchLanguageCommand()->CanExecute());
        EXPECT_TRUE(vm->CloseCommand()->CanExecute());
    }
}

TEST_F(SettingsFormTest, FullCheckAndCloseSendTheirMessages)
{
    const auto vm = Make();
    // Without this message the full check command is still disabled, as it is after construction.
    Deliver(BusyStateMessage{false});
    // Created after the busy message, so the list below has to name only what the two clicks send.
    BusRecorder bus;
    Click(*vm->FullCheckCommand());
    Click(*vm->CloseCommand());
    EXPECT_EQ(bus.Names(), (Lines{"RequestFullCheck", "CloseSettingsForm"}));
    // The click itself disables the command, with no busy message in between, so a second press
    // cannot ask for another check straight away.
    EXPECT_FALSE(vm->FullCheckCommand()->CanExecute());
}

// One installer is enough to enable the button, and a missing one is logged and skipped rather
// than ending the row. This differs from an installer that is present but cannot be started, which
// the next test covers.
TEST_F(SettingsFormTest, OnlyTheX86InstallerPresentLogsTheX64OneThenRunsTheX86One)
{
    InstallRecorder(program / "redist" / "vsc_redist.x86.exe");
    const auto vm = Make();
    Deliver(BusyStateMessage{false});
    ASSERT_TRUE(vm->SetupLibsButtonEnabled());
    Click(*vm->SetupLibsCommand());

    EXPECT_EQ(log.Lines(), Lines{"ERR Файл библиотеки не найден: " + InProgram("redist/vsc_redist.x64.exe")});
    const auto records = ReadRecords(recordFile); // awaited: the record is complete
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["program"], InProgram("redist/vsc_redist.x86.exe"));
    // An empty JSON array: the installer is started without any arguments.
    EXPECT_EQ(records[0]["args"], nlohmann::json::array());
}

TEST_F(SettingsFormTest, TheLibraryInstallersRunOneAfterTheOtherAndAFailedStartEndsTheRow)
{
    InstallRecorder(program / "redist" / "vsc_redist.x64.exe");
    InstallRecorder(program / "redist" / "vsc_redist.x86.exe");
    auto vm = Make();
    Deliver(BusyStateMessage{false});
    Click(*vm->SetupLibsCommand());
    auto records = ReadRecords(recordFile);
    ASSERT_EQ(records.size(), 2U);
    // The position in the record file gives the order of the runs: x64 first, then x86, as in
    // VcRedistPaths().
    EXPECT_EQ(records[0]["program"], InProgram("redist/vsc_redist.x64.exe"));
    EXPECT_EQ(records[1]["program"], InProgram("redist/vsc_redist.x86.exe"));
    EXPECT_TRUE(log.Lines().empty());

    // A file that cannot be run: the first start fails, the second installer is not run.
    std::filesystem::remove(recordFile);
    // The x86 recorder stays in place and could still run, so a missing record file afterwards
    // shows that the row ended at the x64 installer.
    WriteFile(program / "redist" / "vsc_redist.x64.exe", "not a program");
    // Replaces the whole mode, so no execute bit is left for owner, group or others. On Unix this
    // makes the start fail, for root too, who may run a file if any of the three is set; on
    // Windows the text content does it.
    std::filesystem::permissions(program / "redist" / "vsc_redist.x64.exe", std::filesystem::perms::owner_read |
                                                                                std::filesystem::perms::owner_write);
    Click(*vm->SetupLibsCommand());
    EXPECT_EQ(log.Messages(LogLevel::Error), Lines{"Ошибка при установке библиотек Visual C++"});
    // Nothing was logged by the successful run above, so event 0 is the failure, and it must carry
    // the text of the exception and not just the message.
    EXPECT_FALSE(log.Events().at(0).ExceptionText.empty());
    EXPECT_FALSE(std::filesystem::exists(recordFile));
    // A failed installation leaves the button usable, so the user can try again.
    EXPECT_TRUE(vm->SetupLibsCommand()->CanExecute());
}

TEST_F(SettingsFormTest, TheDirectXInstallerIsRunAndAwaitedOrItsAbsenceLogged)
{
    InstallRecorder(program / "redist" / "directx.exe");
    auto vm = Make();
    Deliver(BusyStateMessage{false});
    std::filesystem::remove(program / "redist" / "directx.exe"); // gone after the file test
    Click(*vm->SetupDirectXCommand());
    EXPECT_EQ(log.Lines(), Lines{"ERR Файл DirectX не найден: " + InProgram("redist/directx.exe")});

    log.Clear();
    InstallRecorder(program / "redist" / "directx.exe");
    // The command is still enabled though the file was missing a moment ago: the flag dates from
    // the busy message, and the click looks for the file again.
    Click(*vm->SetupDirectXCommand());
    const auto records = ReadRecords(recordFile);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["program"], InProgram("redist/directx.exe"));
    EXPECT_EQ(records[0]["args"], nlohmann::json::array());
    EXPECT_TRUE(log.Lines().empty());

    log.Clear();
#ifdef _WIN32
    WriteFile(program / "redist" / "directx.exe", "not a program"); // Windows runs no such file
#else
    // The three execute bits go together, since root may run a file that has any one of them and
    // the start would then succeed.
    std::filesystem::permissions(program / "redist" / "directx.exe", std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::remove);
#endif
    Click(*vm->SetupDirectXCommand());
    EXPECT_EQ(log.Messages(LogLevel::Error), Lines{"Ошибка при установке DirectX"});
}

// ---- the client language -------------------------------------------------------------------------

TEST_F(SettingsFormTest, TheClientLanguageIsReadOnceAndTheSwitchTogglesAndSaves)
{
    // A press writes 1 when Russian was shown and 0 otherwise. A missing file counts as Russian,
    // while any other number than 0, here 7, is shown as not Russian, so one press turns 7 into 0.
    const struct {
        const char* name;
        std::optional<std::int32_t> stored; // none: no "version.dat"
        bool russianShown;
        std::int32_t savedAfterPress;
    } cases[] = {
        {"no settings file", std::nullopt, true, 1},
        {"Ru", 0, true, 1},
        {"En", 1, false, 0},
        {"stored as 7", 7, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(program);
        if (c.stored)
            WriteSettings(program, 12, 1, *c.stored);
        // A new service for each row, so that the language comes from the file just written and
        // not from what the previous row left in memory.
        versions = std::make_shared<Services::Impl::VersionService>(program);
        const auto vm = Make();
        EXPECT_EQ(vm->IsRussianLanguage(), c.russianShown);
        Click(*vm->SwitchLanguageCommand());
        EXPECT_EQ(vm->IsRussianLanguage(), !c.russianShown);
        // In the first row neither the folder nor the file exists when the loop starts, so both
        // have to be created before this read, which expects the full 12 bytes.
        EXPECT_EQ(ReadSettings(program)[2], c.savedAfterPress);
        if (c.stored) {
            EXPECT_EQ(ReadSettings(program)[0], 12) << "the other values are kept";
        }
    }
    // Checked once for all rows: neither a missing file nor the unknown value 7 is worth a log
    // line.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SettingsFormTest, RusThenEngStoresEnAndCopiesNoLanguageFile)
{
    WriteSettings(program, 3, 0, 1);
    // Gives a copy something to take and, with the empty "ads" folder, somewhere to put it.
    // Without these the last check would pass even if the switch did try to copy.
    WriteFile(program / "lang" / "ru" / "languagedata_en.loc", "ru");
    WriteFile(program / "lang" / "en" / "languagedata_en.loc", "en");
    std::filesystem::create_directories(program / "ads");
    const auto vm = Make();
    ASSERT_FALSE(vm->IsRussianLanguage());

    Click(*vm->SwitchLanguageCommand()); // RUS
    EXPECT_TRUE(vm->IsRussianLanguage());
    EXPECT_EQ(ReadSettings(program)[2], 0);
    Click(*vm->SwitchLanguageCommand()); // ENG
    EXPECT_FALSE(vm->IsRussianLanguage());
    // After two presses the file is back to what was written at the start, so the version and
    // launcher values survive both saves.
    EXPECT_EQ(ReadSettings(program), (std::array<std::int32_t, 3>{3, 0, 1}));
    EXPECT_EQ(versions->ClientLanguage(), Languages::En);
    EXPECT_TRUE(std::filesystem::is_empty(program / "ads"));
}

TEST_F(SettingsFormTest, AFailedSaveIsLoggedAndTheSwitchedLanguageStays)
{
    // A plain file stands where the service expects its folder, so "version.dat" cannot be created
    // below it and the save fails on every platform.
    WriteFile(dir / "not-a-folder", "x");
    versions = std::make_shared<Services::Impl::VersionService>(dir / "not-a-folder");
    // Built without Make(), so InitAsync is not run on this service and the form starts in
    // Russian, as it does when there is no settings file.
    const auto vm = std::make_unique<SettingsFormViewModel>(window, versions, QString::fromStdString(program.string()),
                                                            QString::fromStdString(documents.string()));
    Click(*vm->SwitchLanguageCommand());
    EXPECT_EQ(log.Messages(LogLevel::Error), Lines{"Ошибка при переключении языка"});
    // The language changes in the form and in the service even though the save failed; the error
    // is logged and nothing is switched back.
    EXPECT_FALSE(vm->IsRussianLanguage());
    EXPECT_EQ(versions->ClientLanguage(), Languages::En);
}

// ---- clearing the caches -------------------------------------------------------------------------

using UpdateRoadTests::Undeletable;

TEST_F(SettingsFormTest, ClearingTheCacheWhileSignedInKeepsTheUserForTheProcessOnly)
{
    TestSupport::ScriptedWebApiServer api;
    api.SetAnswer("auth", 200, R"({"success":true,"userId":42,"userName":"Player","token":"SESSION-TOKEN-7"})");
    const auto storeFolder = documents / "Morvane";
    // The session store lives in the very folder that clearing deletes, so this test covers
    // deleting it under a running store.
    auto store = std::make_shared<Updater::Core::Services::Implementations::AesSecureStore>(
        storeFolder, Util::LauncherSerializerContext::Default());
    auto auth = std::make_shared<Services::Impl::AuthService>(store, api.BaseUrl());
    ASSERT_EQ(TestSupport::Await(auth->LoginAsync("player@example.com", "s3cret-Pa55w0rd")),
              Enums::AuthentificationResultType::Success);
    // Proves that signing in wrote something. Otherwise the folder's absence later, and the next
    // start without a user, would say nothing about the clearing.
    ASSERT_FALSE(std::filesystem::is_empty(storeFolder));
    WriteFile(program / "cache" / "deep" / "file.bin", "cached");
    // A neighbour of the store folder: clearing removes that one folder and must leave the rest of
    // the documents alone.
    WriteFile(documents / "other.txt", "kept");

    const auto vm = Make();
    Deliver(BusyStateMessage{false});
    ASSERT_TRUE(vm->ClearCacheCommand()->CanExecute());
    log.Clear();
    Click(*vm->ClearCacheCommand());

    EXPECT_FALSE(std::filesystem::exists(storeFolder));
    EXPECT_FALSE(std::filesystem::exists(program / "cache"));
    EXPECT_TRUE(std::filesystem::exists(documents / "other.txt"));
    EXPECT_EQ(window->Messages, Lines{"Кэш успешно очищен."});
    // One entry, false: the message was shown once and without a function to call on closing.
    EXPECT_EQ(window->HadCloseCallback, std::vector<bool>{false});
    EXPECT_TRUE(vm->ClearCacheButtonEnabled()) << "the flag changes only with the next busy message";
    ASSERT_NE(auth->CurrentUser(), nullptr) << "signed in for the rest of the process";
    EXPECT_EQ(auth->CurrentUser()->Id, 42);

    // The next start: a fresh store in the same folder finds no session.
    auto nextStore = std::make_shared<Updater::Core::Services::Implementations::AesSecureStore>(
        storeFolder, Util::LauncherSerializerContext::Default());
    auto nextAuth = std::make_shared<Services::Impl::AuthService>(nextStore, api.BaseUrl());
    TestSupport::Await(nextAuth->InitAsync());
    EXPECT_EQ(nextAuth->CurrentUser(), nullptr);
    ExpectNoSecretLogged(log, {"s3cret-Pa55w0rd", "SESSION-TOKEN"});
    store->Dispose();
    nextStore->Dispose();
}

TEST_F(SettingsFormTest, AFailedDeletionIsLoggedShowsNoMessageAndKeepsWhatWasDeleted)
{
    RUN_BODY_AS_UNPRIVILEGED_USER();
    WriteFile(documents / "Morvane" / "credentials.dat", "x");
    // The file gets a folder of its own because on Unix Undeletable takes the write permission
    // from the parent folder; here that is "locked" and not the whole cache.
    WriteFile(program / "cache" / "locked" / "file.bin", "x");
    // Has to live until after the click. It is a local, so its destructor gives the permission
    // back, or closes the handle, before the fixture's temporary folder is destroyed.
    const Undeletable locked(program / "cache" / "locked" / "file.bin");
    if (!locked.Works())
        GTEST_SKIP() << "no way to make a file undeletable here";
    const auto vm = Make();
    Deliver(BusyStateMessage{false});
    Click(*vm->ClearCacheCommand());

    EXPECT_EQ(log.Messages(LogLevel::Error), Lines{"Ошибка при очистке кэша"});
    EXPECT_FALSE(log.Events().at(0).ExceptionText.empty());
    EXPECT_TRUE(window->Messages.empty());
    // The store folder is gone although the cache could not be cleared: a failure undoes nothing
    // that was deleted.
    EXPECT_FALSE(std::filesystem::exists(documents / "Morvane"));
    EXPECT_TRUE(std::filesystem::exists(program / "cache" / "locked" / "file.bin"));
}

TEST_F(SettingsFormTest, ALinkOrJunctionInPlaceOfAFolderIsRemovedNeverFollowed)
{
    const struct {
        const char* name;
        std::filesystem::path link; // below the program folder "p" or the documents folder "d"
    } cases[] = {
        {"cache", "p/cache"},
        {"Morvane", "d/Morvane"},
        {"below cache", "p/cache/deep/link"},
    };
    int index = 0;
    for (const auto& rawCase : cases) {
        SCOPED_TRACE(rawCase.name);
        // Folders of their own for each case (under Wine a link stays where it was).
        const std::string n = std::to_string(++index);
        // Make() passes these to the view model, while versions keeps the service built on the
        // fixture's first program folder.
        program = dir / ("program-" + n);
        documents = dir / ("documents-" + n);
        // Drops the leading "p" or "d", which only chooses the base folder. For
        // "p/cache/deep/link" in the third row, rest is "cache/deep/link" and the link becomes
        // program-3/cache/deep/link below dir.
        const auto rest = std::filesystem::relative(rawCase.link, *rawCase.link.begin());
        const struct {
            const char* name;
            std::filesystem::path link;
        } c{rawCase.name, (*rawCase.link.begin() == "p" ? program : documents) / rest};
        const auto elsewhere = dir / ("elsewhere-" + n);
        WriteFile(elsewhere / "precious.txt", "x");
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(documents);
        // Makes "cache/deep" for the third row; for the other two the parent is the base folder
        // that already exists. The link itself must not exist yet.
        std::filesystem::create_directories(c.link.parent_path());
        if (!TestSupport::Links::MakeFolderLink(c.link, elsewhere))
            GTEST_SKIP() << "no folder link can be made here";
        window->Messages.clear();
        log.Clear();

        const auto vm = Make();
        // Called directly, not through the command: no busy message is delivered here, so the
        // command is still disabled.
        vm->ClearCache();

        // What the link points to is never touched.
        EXPECT_EQ(std::filesystem::file_size(elsewhere / "precious.txt"), 1u);
#ifdef _WIN32
        if (TestSupport::Links::UnderWine()) {
            // Wine removes no reparse point through the Windows calls (RemoveDirectoryW, DeleteFileW and
            // a delete-on-close handle all act on the target): the clearing fails and says so.
            EXPECT_TRUE(TestSupport::Links::Exists(c.link));
            EXPECT_EQ(log.Messages(LogLevel::Error), Lines{"Ошибка при очистке кэша"});
            EXPECT_TRUE(window->Messages.empty());
            continue;
        }
        EXPECT_FALSE(TestSupport::Links::Exists(c.link));
#else
        // symlink_status looks at the link itself. A plain exists() follows it, and would call a
        // link gone when it was still there but its target had been deleted.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(c.link)));
#endif
        // Each row has only one of the two folders, or a link in its place, so this also shows
        // that a folder that does not exist is no error.
        EXPECT_EQ(window->Messages, Lines{"Кэш успешно очищен."});
        EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
    }
}

} // namespace
