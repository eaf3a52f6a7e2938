#include "Launcher.Zelm/Services/Impl/VersionService.h"

#include "Support/Deadline.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/LogLevel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Launcher::Zelm::Enums::Languages;
using Launcher::Zelm::Services::Impl::VersionService;
using Updater::Core::Common::IOException;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::LogLevel;
namespace fs = std::filesystem;

namespace {

// Packs each value as four bytes, lowest first, whatever the byte order of the machine: 300 is
// 0x12C and becomes 2C 01 00 00. The cast to unsigned makes the shifts well defined for negative
// values, so -2 becomes FE FF FF FF.
std::string Bytes(std::initializer_list<std::int32_t> values)
{
    std::string out;
    for (const std::int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return out;
}

void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the content can be read back
    // right after the call.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A file that cannot be opened yields an empty string, so a missing file shows up as a failed
// comparison, not as an exception.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Members are built in declaration order: dir must come before service, which takes its path, and
// log is in place before the service is constructed.
class VersionServiceTest : public ::testing::Test {
protected:
    fs::path File() const { return dir / "version.dat"; }

    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    VersionService service{dir.Path()};
};

} // namespace

TEST_F(VersionServiceTest, ReadsFieldByFieldAndAlwaysWritesTwelveBytes)
{
    // version 300, launcher language En, client language 7 (kept as it is)
    const std::string full = Bytes({300, 1, 7});
    const struct {
        std::size_t size;
        std::optional<std::int32_t> version;
        std::optional<Languages> launcher;
        std::optional<Languages> client;
        std::string written;
    } cases[] = {
        {0, {}, {}, {}, Bytes({0, 0, 0})},
        {3, {}, {}, {}, Bytes({0, 0, 0})},
        {4, 300, {}, {}, Bytes({300, 0, 0})},
        {7, 300, {}, {}, Bytes({300, 0, 0})},
        {8, 300, Languages::En, {}, Bytes({300, 1, 0})},
        {11, 300, Languages::En, {}, Bytes({300, 1, 0})},
        {12, 300, Languages::En, static_cast<Languages>(7), Bytes({300, 1, 7})},
        {13, {}, {}, {}, Bytes({0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("file of " + std::to_string(c.size) + " bytes");
        log.Clear();
        WriteFile(File(), (full + "\x05").substr(0, c.size));
        VersionService fresh(dir.Path());

        TestSupport::Await(fresh.InitAsync());
        EXPECT_EQ(fresh.CurrentVersion(), c.version);
        EXPECT_EQ(fresh.LauncherLanguage(), c.launcher);
        EXPECT_EQ(fresh.ClientLanguage(), c.client);
        const std::vector<std::string> expectedErrors =
            c.size > 12 ? std::vector<std::string>{"Файл настроек версии слишком большой: 13 байт. "
                                                   "Ожидалось не более 12 байт."}
                        : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(LogLevel::Error), expectedErrors);

        TestSupport::Await(fresh.SaveSettings());
        EXPECT_EQ(ReadFile(File()), c.written);
    }
}

TEST_F(VersionServiceTest, MissingFileLeavesValuesAndSaveCreatesTheFolder)
{
    service.SetClientLanguage(Languages::En);
    TestSupport::Await(service.InitAsync());
    EXPECT_EQ(service.CurrentVersion(), std::nullopt);
    EXPECT_EQ(service.ClientLanguage(), Languages::En);
    EXPECT_FALSE(fs::exists(File()));

    VersionService nested(dir / "a" / "b");
    TestSupport::Await(nested.SaveCurrentVersion(-2));
    EXPECT_EQ(nested.CurrentVersion(), -2);
    EXPECT_EQ(ReadFile(dir / "a" / "b" / "version.dat"), Bytes({-2, 0, 0}));
    EXPECT_TRUE(log.Events().empty());
}

TEST_F(VersionServiceTest, FileSystemErrorsFailTheTaskAndKeepTheValues)
{
    WriteFile(dir / "blocker", "x"); // a file where the program folder should be
    VersionService blocked(dir / "blocker");
    EXPECT_THROW(TestSupport::Await(blocked.SaveCurrentVersion(5)), IOException);
    EXPECT_EQ(blocked.CurrentVersion(), 5);

    fs::create_directories(File()); // "version.dat" that cannot be read or replaced as a file
    VersionService unreadable(dir.Path());
    unreadable.SetClientLanguage(Languages::En);
    EXPECT_THROW(TestSupport::Await(unreadable.InitAsync()), IOException);
    EXPECT_EQ(unreadable.ClientLanguage(), Languages::En);
    EXPECT_THROW(TestSupport::Await(unreadable.SaveSettings()), IOException);
}

TEST_F(VersionServiceTest, OverlappingSavesLeaveTheLatestValuesInTheFile)
{
    std::vector<QFuture<void>> saves;
    for (int i = 0; i < 40; ++i) {
        service.SetClientLanguage(static_cast<Languages>(i % 3));
        service.SetLauncherLanguage(static_cast<Languages>(i));
        saves.push_back(i % 2 ? service.SaveSettings() : service.SaveCurrentVersion(i));
    }
    for (auto& s : saves)
        TestSupport::Await(s);
    EXPECT_EQ(ReadFile(File()), Bytes({38, 39, 39 % 3}));
}

TEST_F(VersionServiceTest, EnsureClientLanguageCopiesTheChosenLanguageFile)
{
    WriteFile(dir / "lang" / "ru" / "languagedata_en.loc", "russian");
    WriteFile(dir / "lang" / "en" / "languagedata_en.loc", "english");
    WriteFile(dir / "ads" / "languagedata_en.loc", "old");
    const fs::path target = dir / "ads" / "languagedata_en.loc";

    const struct {
        std::optional<Languages> language;
        const char* copied;
    } cases[] = {
        {Languages::En, "english"},
        {Languages::Ru, "russian"},
        {static_cast<Languages>(7), "russian"},
        {Languages::En, "english"},
    };
    for (const auto& c : cases) {
        service.SetClientLanguage(c.language);
        TestSupport::Await(service.EnsureClientLanguage());
        EXPECT_EQ(ReadFile(target), c.copied);
    }
    EXPECT_TRUE(log.Events().empty());
}

TEST_F(VersionServiceTest, EnsureClientLanguageWithoutValueReadsTheFileOnEveryCall)
{
    WriteFile(dir / "lang" / "ru" / "languagedata_en.loc", "russian");
    WriteFile(dir / "lang" / "en" / "languagedata_en.loc", "english");
    fs::create_directories(dir / "ads");
    const fs::path target = dir / "ads" / "languagedata_en.loc";

    TestSupport::Await(service.EnsureClientLanguage()); // no "version.dat": "ru"
    EXPECT_EQ(ReadFile(target), "russian");
    EXPECT_EQ(service.ClientLanguage(), std::nullopt);

    WriteFile(File(), Bytes({1, 0, 1}));
    TestSupport::Await(service.EnsureClientLanguage());
    EXPECT_EQ(ReadFile(target), "english");
    EXPECT_EQ(service.ClientLanguage(), Languages::En);
}

TEST_F(VersionServiceTest, MissingLanguageFileIsLoggedAndMissingTargetFolderFails)
{
    WriteFile(dir / "ads" / "languagedata_en.loc", "old");
    service.SetClientLanguage(Languages::En);
    TestSupport::Await(service.EnsureClientLanguage());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ERR Не найден файл локализации для языка en."});
    EXPECT_EQ(ReadFile(dir / "ads" / "languagedata_en.loc"), "old");

    TestSupport::TempDir other;
    WriteFile(other / "lang" / "ru" / "languagedata_en.loc", "russian");
    VersionService withoutAds(other.Path());
    EXPECT_THROW(TestSupport::Await(withoutAds.EnsureClientLanguage()), IOException);
}
