/*
 * Checks path and text conversion, whole-file replacement and appending against real files in a
 * scratch folder that each test makes for itself. Results are read back by a second route where
 * that matters, such as a plain stream, a directory listing or a raw Windows handle, so a class is
 * not judged by its own reading alone. Sharing and failed replacement are tested on Windows, where
 * an open handle can keep others out. Permission bits are tested on the other systems.
 */
#include "ScratchFolder.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/AppendFile.h"
#include "Updater.Core/Platform/PrivateFile.h"
#include "Updater.Core/Platform/Utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using PlatformTests::ScratchFolder;
using Updater::Core::Common::FileNotFoundException;
using Updater::Core::Common::IOException;
using Updater::Core::Platform::AppendFile;
using Updater::Core::Platform::PrivateFile;
using Updater::Core::Platform::Utf8;

namespace {

// Opens the file on its own, so it also shows that another reader gets in while an AppendFile
// holds it. A file that cannot be opened reads as an empty string.
std::string ReadWithStream(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts the direct entries and does not descend. The empty braces become a default
// directory_iterator, which is the end of the listing.
std::size_t EntriesIn(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace

TEST(PathText, PathsAndUtf8TextConvertBothWaysOutsideTheAnsiCodePage)
{
    // Cyrillic and Greek together fit no single usual ANSI code page, so a conversion that went
    // through one would lose letters.
    const std::string name = "Профиль Ω 游戏";
    const std::filesystem::path path = Utf8::ToPath(name);
    EXPECT_EQ(Utf8::FromPath(path), name);
    EXPECT_EQ(Utf8::FromPath(Utf8::ToPath("a/b")), "a/b");

    // A wrong conversion and its exact inverse would cancel out above. Creating the folder and
    // listing it again compares the name with what the file system really stored.
    ScratchFolder scratch;
    std::filesystem::create_directory(scratch / path);
    const auto entry = *std::filesystem::directory_iterator(scratch.Path());
    EXPECT_EQ(Utf8::FromPath(entry.path().filename()), name);
#ifdef _WIN32
    EXPECT_EQ(Utf8::FromWide(L"Пётр"), "Пётр");
    EXPECT_EQ(Utf8::ToWide("Пётр"), L"Пётр");
    // 0xD800 is the first half of a surrogate pair and has no UTF-8 form by itself. It becomes
    // U+FFFD, the three bytes EF BF BD, rather than an error or an invalid sequence.
    EXPECT_EQ(Utf8::FromWide(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD") << "a lone surrogate";
    EXPECT_EQ(entry.path().filename().wstring(), Utf8::ToWide(name));
#endif
}

TEST(PrivateFile, WritesReplaceTheFileWholeAndLeaveNothingBeside)
{
    ScratchFolder scratch;
    const std::filesystem::path folder = scratch / Utf8::ToPath("Безопасное хранилище");
    std::filesystem::create_directory(folder);
    const std::filesystem::path file = folder / "credentials.dat";

    PrivateFile::WriteAll(file, "first, the longer content");
    EXPECT_EQ(PrivateFile::ReadAll(file), "first, the longer content");
    // Shorter than the first content on purpose: writing over the old bytes without cutting the
    // file would leave the tail of "first, the longer content" behind "second".
    PrivateFile::WriteAll(file, "second");
    EXPECT_EQ(PrivateFile::ReadAll(file), "second");
    // Empty content leaves an empty file, which ReadAll returns as "" and does not report as
    // missing.
    PrivateFile::WriteAll(file, "");
    EXPECT_EQ(PrivateFile::ReadAll(file), "");
    EXPECT_EQ(EntriesIn(folder), 1U) << "no temporary file is left";

    // A try block rather than EXPECT_THROW, because the exception must also carry the full path as
    // UTF-8.
    try {
        PrivateFile::ReadAll(folder / "missing.dat");
        ADD_FAILURE() << "read a missing file";
    } catch (const FileNotFoundException& e) {
        EXPECT_EQ(e.FileName(), Utf8::FromPath(folder / "missing.dat"));
    }
    // The parent folder is not created on the way; a missing one is an IOException.
    EXPECT_THROW(PrivateFile::WriteAll(folder / "no folder" / "x.dat", "x"), IOException);
}

#ifdef _WIN32
TEST(PrivateFile, AReplaceThatFailsKeepsTheOldContent)
{
    ScratchFolder scratch;
    const std::filesystem::path file = scratch / "credentials.dat";
    PrivateFile::WriteAll(file, "old");
    // A reader that does not allow deletion keeps the file from being replaced.
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_THROW(PrivateFile::WriteAll(file, "new"), IOException);
    // The reader is closed before the file is read back, and so that the scratch folder can be
    // removed at the end.
    CloseHandle(reader);
    EXPECT_EQ(PrivateFile::ReadAll(file), "old");
    // The failed write must clear up its temporary file too, so the old file is the single entry.
    EXPECT_EQ(EntriesIn(scratch.Path()), 1U);
}
#endif

TEST(AppendFile, AppendsAcrossOpeningsAndOthersMayRead)
{
    ScratchFolder scratch;
    const std::filesystem::path path = scratch / Utf8::ToPath("Журнал") / "launcher.log";
    std::filesystem::create_directory(path.parent_path());
    {
        // The inner scope closes the first opening before the second begins; on Windows a second
        // writer is refused while one is open.
        AppendFile file(path);
        EXPECT_EQ(file.InitialSize(), 0U);
        EXPECT_EQ(file.Write("one\n", 4), 4U);
    }
    AppendFile file(path);
    // The size is the one found at opening: 0 for the new file, 4 now that "one\n" is in it.
    EXPECT_EQ(file.InitialSize(), 4U);
    EXPECT_EQ(file.Write("two\n", 4), 4U);
    // Flushed before the stream reads, so the test does not depend on when unflushed bytes become
    // visible.
    file.Flush();
    EXPECT_EQ(ReadWithStream(path), "one\ntwo\n") << "a reader while the file is open";

    EXPECT_THROW(AppendFile(scratch / "no folder" / "launcher.log"), IOException);
}

#ifdef _WIN32
TEST(AppendFile, WhileOpenASecondWriterIsRefusedAndAReaderIsAllowed)
{
    ScratchFolder scratch;
    const std::filesystem::path path = scratch / "launcher.log";
    AppendFile file(path);
    ASSERT_EQ(file.Write("line\r\n", 6), 6U);

    EXPECT_THROW(AppendFile second(path), IOException);
    // This handle shares both reading and writing, so a refusal can come only from the share mode
    // the AppendFile opened with.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);

    // The reader has to share writing, because the AppendFile already holds write access; with
    // FILE_SHARE_READ alone Windows would refuse this opening as well.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    CloseHandle(reader);
    EXPECT_EQ(std::string(buffer, read), "line\r\n");
}
#endif

#ifndef _WIN32
TEST(PrivateFiles, NewFilesAreTheOwnersAloneWhateverTheUmask)
{
    ScratchFolder scratch;
    // A umask of 0 takes no permission bits away, so the mode seen below is the one asked for at
    // creation: 0600, not a wider mode that a usual umask happened to narrow. The umask belongs to
    // the whole process and is put back at the end.
    const mode_t saved = ::umask(0);
    const struct {
        const char* name;
        void (*create)(const std::filesystem::path&);
    } cases[] = {
        {"launcher.log", [](const std::filesystem::path& path) { AppendFile file(path); }},
        {"credentials.dat", [](const std::filesystem::path& path) { PrivateFile::WriteAll(path, "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = scratch / c.name;
        c.create(path);
        EXPECT_EQ(std::filesystem::status(path).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ::umask(saved);
}
#endif
