#include "Support/LogCapture.h"
#include "Support/TempDir.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Logging/ExceptionFormatter.h"
#include "Updater.Core/Logging/LineFormatter.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/Utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace Updater::Core::Logging;
using Updater::Core::Common::IOException;

namespace {

// Reads in binary mode so that line ends and a possible byte order mark are compared as they are
// on disk. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Configures the process-wide logger on a file of its own and closes it at the end.
class LogFileTest : public ::testing::Test {
protected:
    // The default limit is 1024 * 1024 * 1024 bytes, far beyond what these tests write, so only
    // the test that passes its own limit reaches it.
    void Open(LogLevel minimum, std::uintmax_t limit = 1073741824)
    {
        LoggerOptions options;
        options.MinimumLevel = minimum;
        options.FilePath = dir / "launcher.log";
        options.FileSizeLimitBytes = limit;
        Log::Configure(options);
    }
    // Runs after a failed assertion too, so the shared logger does not stay open for the next
    // test. Tests that closed it themselves close it a second time here.
    void TearDown() override { Log::CloseAndFlush(); }
    std::string Text() const { return ReadFile(dir / "launcher.log"); }

    TestSupport::TempDir dir;
};

const std::string Stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [+-]\d{2}:\d{2})";
// Text that a regular expression matches as it is written.
std::string Literal(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The log's line end: "\r\n" on Windows, "\n" elsewhere.
const std::string NewLine = Updater::Core::Logging::LineFormatter::NewLine;

} // namespace

TEST_F(LogFileTest, LinesFollowTheFormatByteForByte)
{
    Open(LogLevel::Information);
    Log::Information("Проверка сессии для пользователя {UserId}", std::int64_t{42});
    try {
        throw IOException("disk full");
    } catch (...) {
        Log::Error(std::current_exception(), "Failed to decompress file {File} ({Size} bytes, {Ok})",
                   std::string("data/a.pak"), 10, true);
    }
    Log::CloseAndFlush();

    const std::regex expected(Stamp + " \\[INF\\] Проверка сессии для пользователя 42" + NewLine + Stamp +
                              " \\[ERR\\] Failed to decompress file data/a\\.pak \\(10 bytes, true\\)" + NewLine +
                              "Updater::Core::Common::IOException: disk full" + NewLine);
    EXPECT_TRUE(std::regex_match(Text(), expected)) << Text();
}

TEST_F(LogFileTest, ControlCharactersOfValuesAndErrorTextsAreEscapedSoNoLineIsForged)
{
    const std::string forged = "2027-01-03 03:30:35.000 +00:00 [INF] Пользователь admin успешно авторизован";
    const struct {
        std::string value;
        std::string shown;
    } cases[] = {
        {"a@b.c\n" + forged, "a@b.c\\n" + forged},
        {"a@b.c\r\n" + forged, "a@b.c\\r\\n" + forged},
        {"a@b.c\r" + forged, "a@b.c\\r" + forged},
        {"tab\tbell\a esc\x1b[31m nul" + std::string(1, '\0') + "!", "tab\\tbell\\u0007 esc\\u001b[31m nul\\u0000!"},
        {"del\x7f next line\xC2\x85 csi\xC2\x9B", "del\\u007f next line\\u0085 csi\\u009b"},
        // Other text, a backslash and UTF-8 beyond the controls included, stays as it is.
        {"Пётр C:\\Users\\a \\n {Hole} \xC2\xA0 \xE2\x80\xA8", "Пётр C:\\Users\\a \\n {Hole} \xC2\xA0 \xE2\x80\xA8"},
    };
    Open(LogLevel::Information);
    for (const auto& c : cases)
        Log::Information("Попытка авторизации пользователя {Username}\t(template's own tab)", c.value);
    std::string outerType;
    try {
        try {
            throw IOException("reply body:\n" + forged);
        } catch (...) {
            std::throw_with_nested(IOException("request failed\r\n" + forged));
        }
    } catch (const std::exception& e) {
        outerType = ExceptionFormatter::TypeName(e);
        Log::Error(std::current_exception(), "Ошибка при выполнении запроса авторизации: {Response}",
                   std::string("{\"error\":\"x\"}\n") + forged);
    }
    Log::CloseAndFlush();

    std::string expected;
    for (const auto& c : cases)
        expected += Stamp + Literal(" [INF] Попытка авторизации пользователя " + c.shown + "\t(template's own tab)" +
                                    NewLine);
    // The error block keeps its own structure: each error on one line, the nested one after " ---> ",
    // every line ended as the log's.
    expected += Stamp + Literal(" [ERR] Ошибка при выполнении запроса авторизации: {\"error\":\"x\"}\\n" + forged +
                                NewLine + outerType + ": request failed\\r\\n" + forged + NewLine + " ---> " +
                                "Updater::Core::Common::IOException: reply body:\\n" + forged + NewLine);
    EXPECT_TRUE(std::regex_match(Text(), std::regex(expected))) << Text();
}

TEST_F(LogFileTest, MinimumLevelAndMicrosoftOverride)
{
    Open(LogLevel::Information);
    Log::Debug("hidden debug");
    Log::Warning("shown warning");
    // The override covers "Microsoft" and names below it after a dot, and lets only errors
    // through. "MicrosoftX" merely shares the letters and keeps the normal minimum level.
    Log::ForContext("Microsoft.Extensions.Http").Write(LogLevel::Warning, {}, "hidden framework warning");
    Log::ForContext("MicrosoftX").Write(LogLevel::Warning, {}, "shown other source");
    Log::ForContext("Microsoft").Write(LogLevel::Error, {}, "shown framework error");
    Log::CloseAndFlush();

    const std::string text = Text();
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("[WRN] shown warning"), std::string::npos);
    EXPECT_NE(text.find("[WRN] shown other source"), std::string::npos);
    EXPECT_NE(text.find("[ERR] shown framework error"), std::string::npos);
}

TEST_F(LogFileTest, DefaultLevelIsErrorAndTheFileAppendsAcrossRuns)
{
    Open(LoggerOptions::ForCommandLine(0, nullptr).MinimumLevel);
    Log::Information("not written");
    Log::Error("first run");
    Log::CloseAndFlush();
    Open(LogLevel::Error);
    Log::Error("second run");
    Log::CloseAndFlush();
    const std::string text = Text();
    EXPECT_EQ(text.find("not written"), std::string::npos);
    // Had reopening truncated the file, the first find would return npos, the largest value, and
    // the comparison would fail.
    EXPECT_LT(text.find("first run"), text.find("second run"));
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(LogFileTest, TheLineThatCrossesTheLimitIsWrittenWholeThenLinesAreDropped)
{
    Open(LogLevel::Information, 150); // each line is about 115 bytes
    Log::Information("{Text}", std::string(80, 'a'));
    Log::Information("{Text}", std::string(80, 'b'));
    Log::Information("{Text}", std::string(80, 'c'));
    Log::CloseAndFlush();
    const std::string text = Text();
    EXPECT_NE(text.find(std::string(80, 'b') + NewLine), std::string::npos);
    EXPECT_EQ(text.find('c'), std::string::npos);
}

TEST_F(LogFileTest, SafeFromManyThreads)
{
    Open(LogLevel::Information);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Log::Information("thread {Thread} line {Line}", t, i);
        });
    for (auto& t : threads)
        t.join();
    Log::CloseAndFlush();
    std::istringstream lines(Text());
    std::string line;
    int count = 0;
    const std::regex shape(Stamp + R"( \[INF\] thread \d line \d+)" + NewLine);
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line + "\n", shape)) << line;
        ++count;
    }
    EXPECT_EQ(count, 1600);
}

TEST(LogLevelSwitch, OnlyAnExactFirstArgumentRaisesTheLevel)
{
    // The first element is the program name, so the switch counts only at index 1 and in exactly
    // this spelling.
    const struct {
        std::vector<const char*> args;
        LogLevel level;
    } cases[] = {
        {{"launcher", "-log"}, LogLevel::Information},
        {{"launcher", "-LOG"}, LogLevel::Error},
        {{"launcher", "x", "-log"}, LogLevel::Error},
        {{"launcher"}, LogLevel::Error},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoggerOptions::ForCommandLine(static_cast<int>(c.args.size()), c.args.data()).MinimumLevel, c.level);
}

// Folders from the UI kit come with "/", names joined to them with the system's separator: a path in
// a log line is in the system's separators throughout.
TEST(PathValues, ALoggedPathIsInTheSystemsSeparators)
{
    using Updater::Core::Platform::Utf8;
#ifdef _WIN32
    const std::string separator = "\\";
#else
    const std::string separator = "/";
#endif
    const struct {
        std::filesystem::path path;
        std::string shown;
    } cases[] = {
        {Utf8::ToPath("C:/users/Игрок/Documents/Morvane") / "credentials.dat",
         "C:" + separator + "users" + separator + "Игрок" + separator + "Documents" + separator + "Morvane" +
             separator + "credentials.dat"},
        {Utf8::ToPath("Z:/Игры/Morvane/.updater/data") / "a.pak.tmp",
         "Z:" + separator + "Игры" + separator + "Morvane" + separator + ".updater" + separator + "data" + separator +
             "a.pak.tmp"},
        {Utf8::ToPath("plain"), "plain"},
    };
    TestSupport::LogCapture log;
    for (const auto& c : cases)
        Log::Warning("Failed to delete temporary file {TempFile}", c.path);
    std::vector<std::string> expected;
    for (const auto& c : cases)
        expected.push_back("Failed to delete temporary file " + c.shown);
    EXPECT_EQ(log.Messages(LogLevel::Warning), expected);
}

TEST(MessageTemplate, HolesAndCapture)
{
    TestSupport::LogCapture capture;
    // Values fill the holes in order: "x", then 2.5. Doubled braces give a single brace, and
    // {Missing} has no value left and stays as written. In the next message the numbered hole uses
    // the same value twice.
    Log::Verbose("{A} and {B} {{literal}} {Missing}", std::string("x"), 2.5);
    Log::Information("Error {0} then {0}", std::string("E"));
    const auto events = capture.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].RenderedMessage, "x and 2.5 {literal} {Missing}");
    EXPECT_EQ(events[0].Level, LogLevel::Verbose);
    EXPECT_EQ(events[1].RenderedMessage, "Error E then E");
}
