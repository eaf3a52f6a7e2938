#include "Launcher.Zelm/Util/ZipExtractor.h"
#include "Launcher.Zelm/ViewModels/ZipBuilder.h"

#include "Support/TempDir.h"

#include "Updater.Core/Common/Exceptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <string>
#include <vector>

using Launcher::Zelm::Util::ZipExtractor;
using UpdateRoadTests::BuildZip;
using UpdateRoadTests::ZipEntry;

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

// The package lies in a folder whose name no ANSI code page holds, and its entries have such names
// (UTF-8 in the archive): each lands under its own name with its bytes unchanged.
TEST(ZipExtractor, ExtractsFromAndToFoldersOfAnyNameKeepingEntryNamesAndBytes)
{
    TestSupport::TempDir dir;
    const auto folder = dir / std::filesystem::path(u8"Игра ✓ 游戏");
    std::filesystem::create_directories(folder);
    const std::string binary("MZ\r\n\x00\x1a\n\xff", 8);
    const std::vector<ZipEntry> entries{
        {"Launcher.exe", binary},
        {"Данные/", ""},
        {"Данные/файл ✓.txt", "текст\r\n"},
        {"lib/库.dll", std::string(70000, '\n')},
    };
    const auto archive = folder / std::filesystem::path(u8"пакет.zip");
    WriteAll(archive, BuildZip(entries, dir / "scratch.zip"));
    const auto destination = folder / ".selfupdate";
    std::filesystem::create_directories(destination);

    ZipExtractor::ExtractToDirectory(archive, destination);

    EXPECT_EQ(ReadAll(destination / "Launcher.exe"), binary);
    EXPECT_TRUE(std::filesystem::is_directory(destination / std::filesystem::path(u8"Данные")));
    EXPECT_EQ(ReadAll(destination / std::filesystem::path(u8"Данные") / std::filesystem::path(u8"файл ✓.txt")),
              "текст\r\n");
    EXPECT_EQ(ReadAll(destination / "lib" / std::filesystem::path(u8"库.dll")), std::string(70000, '\n'));
}

// A file that is no archive, and an archive whose stored entry has one byte changed behind its
// checksum (read to its end, so only the checksum tells).
TEST(ZipExtractor, ADamagedArchiveIsAnErrorNamingItInUtf8)
{
    const struct {
        const char* name;
        std::function<std::string(const std::filesystem::path& scratch)> bytes;
        std::string error;
    } cases[] = {
        {"no archive", [](const std::filesystem::path&) { return std::string("not a zip"); }, "это не zip-архив"},
        {"a changed byte in a stored entry",
         [](const std::filesystem::path& scratch) {
             return UpdateRoadTests::WithDamagedEntry(
                 BuildZip({{.Name = "readme.txt", .Contents = "r"},
                           {.Name = "Launcher.exe", .Contents = std::string(5000, 'L'), .Stored = true}},
                          scratch),
                 "Launcher.exe");
         },
         "контрольная сумма записи 'Launcher.exe' не совпадает"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        const auto archive = dir / std::filesystem::path(u8"пакет.zip");
        WriteAll(archive, c.bytes(dir / "scratch.zip"));
        const auto destination = dir / ".selfupdate";
        std::filesystem::create_directories(destination);
        try {
            ZipExtractor::ExtractToDirectory(archive, destination);
            ADD_FAILURE() << "no error";
        } catch (const Updater::Core::Common::IOException& e) {
            EXPECT_NE(e.Message().find("пакет.zip' не читается: " + c.error), std::string::npos) << e.Message();
        }
    }
}

// A package zipped on Unix from read-only files and programs: on Windows every file comes out
// writable and deletable (a read-only one would hold ".selfupdate" and the next update's copies);
// on Unix each file gets its entry's mode, so programs stay executable.
TEST(ZipExtractor, EntryModesGiveWritableFilesOnWindowsAndTheEntryModeOnUnix)
{
    for (const unsigned mode : {0444U, 0555U, 0644U, 0755U}) {
        SCOPED_TRACE(mode);
        TestSupport::TempDir dir;
        const auto archive = dir / "package.zip";
        WriteAll(archive, BuildZip({{"lib/", "", 0755}, {"lib/file.dll", "bytes", mode}}, dir / "scratch.zip"));
        const auto destination = dir / ".selfupdate";
        std::filesystem::create_directories(destination);

        ZipExtractor::ExtractToDirectory(archive, destination);

        const auto file = destination / "lib" / "file.dll";
        EXPECT_EQ(ReadAll(file), "bytes");
        const auto perms = std::filesystem::status(file).permissions();
#ifdef _WIN32
        EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
        EXPECT_TRUE(std::ofstream(file, std::ios::binary | std::ios::app).is_open());
#else
        EXPECT_EQ(perms, static_cast<std::filesystem::perms>(mode));
#endif
        std::error_code error;
        EXPECT_TRUE(std::filesystem::remove(file, error)) << error.message();
    }
}
