// Deleting, looking at and writing files where a link may stand, and the client folder's lock.

#include "ScratchFolder.h"

#include "Support/Links.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/DirectoryTree.h"
#include "Updater.Core/Platform/FolderLock.h"
#include "Updater.Core/Platform/UnsharedFile.h"
#include "Updater.Core/Streams/OutputFileStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using PlatformTests::ScratchFolder;
using TestSupport::Links;
using Updater::Core::Common::IOException;
using Updater::Core::Platform::DirectoryTree;
using Updater::Core::Platform::FolderLock;
using Updater::Core::Platform::UnsharedFile;

namespace {

// Makes the parent folders as well, so a test can name a deep path directly. An existing file is
// replaced.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A link of each kind in place of a file.
const struct {
    // Also used as the trace text and, in one test, as the start of a file name, so it must stay
    // valid in a path.
    const char* Name;
    bool FileLink;
} LinkKinds[] = {{"a file link", true}, {"a folder link", false}};

} // namespace

// RemoveAll is given the tree each time, with the link either standing in for the tree or lying
// inside it. Removing the link must not reach the files behind it, which a removal that followed
// links would delete.
TEST(DirectoryTree, ALinkAtTheTopOrBelowIsRemovedItselfAndWhatItNamesSurvives)
{
    const struct {
        const char* Name;
        const char* Link; // below the tree "tree"
        bool FileLink;
    } cases[] = {
        {"the tree itself a folder link", "", false},
        {"a folder link below", "sub/link", false},
        {"a file link below", "sub/file", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchFolder scratch;
        const fs::path elsewhere = scratch / ("elsewhere-" + std::to_string(++n));
        Links::MakePrecious(elsewhere);
        const fs::path tree = scratch / "tree";
        // Gives the tree a file of its own and makes "sub", the parent that the links below need.
        WriteFile(tree / "sub" / "own.txt", "own");
        // An empty Link means the tree itself. Appending an empty path would add a trailing
        // separator, so that case is kept apart, and the real tree is then removed to free its
        // place for the link.
        const fs::path link = *c.Link ? tree / c.Link : tree;
        if (!*c.Link)
            fs::remove_all(tree);
        const bool made = Links::MakeLinkInto(link, elsewhere, c.FileLink);
        if (!made) {
            std::cout << "no link of this kind can be made here: " << c.Name << "\n";
            continue;
        }
        // Makes sure the case really starts from a link, and that Kind reports the link and not
        // the folder or file it names.
        EXPECT_EQ(DirectoryTree::Kind(link), DirectoryTree::EntryKind::Link);

        if (Links::UnderWine()) {
            // Wine removes no reparse point through the Windows calls: the removal fails and says so.
            EXPECT_THROW(DirectoryTree::RemoveAll(tree), IOException);
            EXPECT_TRUE(Links::Exists(link));
        } else {
            DirectoryTree::RemoveAll(tree);
            // None, not Folder: the top goes together with its content.
            EXPECT_EQ(DirectoryTree::Kind(tree), DirectoryTree::EntryKind::None);
        }
        EXPECT_EQ(Links::Files(elsewhere), Links::Precious());
    }
}

TEST(DirectoryTree, KindTellsFilesFoldersAndNothingApartWithoutFollowing)
{
    ScratchFolder scratch;
    WriteFile(scratch / "file.txt", "x");
    fs::create_directories(scratch / "folder");
    EXPECT_EQ(DirectoryTree::Kind(scratch / "file.txt"), DirectoryTree::EntryKind::File);
    EXPECT_EQ(DirectoryTree::Kind(scratch / "folder"), DirectoryTree::EntryKind::Folder);
    EXPECT_EQ(DirectoryTree::Kind(scratch / "missing"), DirectoryTree::EntryKind::None);
    // A missing parent gives the same answer as a missing file, with no exception, so callers need
    // not check the folders above first.
    EXPECT_EQ(DirectoryTree::Kind(scratch / "missing" / "below"), DirectoryTree::EntryKind::None);
    // A link whose target is gone is still there (Wine shows no such Unix link).
    fs::create_directories(scratch / "gone");
    if (!Links::UnderWine() && Links::MakeFolderLink(scratch / "dangling", scratch / "gone")) {
        // Taking the target away leaves the link dangling. A check that followed it would answer
        // None and miss an entry that still occupies the name.
        fs::remove(scratch / "gone");
        EXPECT_EQ(DirectoryTree::Kind(scratch / "dangling"), DirectoryTree::EntryKind::Link);
    }
}

TEST(UnsharedFile, AnOutputFileIsNeverWrittenThroughALinkAtItsPath)
{
    ScratchFolder scratch;
    const fs::path elsewhere = scratch / "elsewhere";
    Links::MakePrecious(elsewhere);
    for (const auto& c : LinkKinds) {
        SCOPED_TRACE(c.Name);
        const fs::path path = scratch / (std::string(c.Name) + ".part");
        if (!Links::MakeLinkInto(path, elsewhere, c.FileLink))
            continue;
        // Cleared first, so that the ELOOP below cannot be left over from an earlier call.
        errno = 0;
        // The refusal is tested at both levels: Create answers -1 with errno set, and
        // OutputFileStream turns the same refusal into an IOException that says why.
        EXPECT_EQ(UnsharedFile::Create(path), -1);
        EXPECT_EQ(errno, ELOOP);
        try {
            Updater::Core::Streams::OutputFileStream stream(path);
            ADD_FAILURE() << "opened through the link";
        } catch (const IOException& error) {
            EXPECT_NE(std::string(error.what()).find("is a link; nothing is written through it."), std::string::npos)
                << error.what();
        }
        // Opening for output truncates, so merely opening through the link would already have
        // emptied a target file.
        EXPECT_EQ(Links::Files(elsewhere), Links::Precious());
    }
}

TEST(UnsharedFile, CreatesOrTruncatesAndOnWindowsSharesWithNobody)
{
    ScratchFolder scratch;
    const fs::path path = scratch / "out.bin";
    WriteFile(path, "older and longer");
    const int fd = UnsharedFile::Create(path);
    ASSERT_GE(fd, 0);
    // Nothing has been written yet, so the 16 old bytes were cut off by Create itself.
    EXPECT_EQ(fs::file_size(path), 0u);
#ifdef _WIN32
    // A second writer and a reader are both kept out while it is open.
    EXPECT_EQ(UnsharedFile::Create(path), -1);
    // EBUSY tells a file in use apart from a link (ELOOP) and a missing folder (ENOENT).
    EXPECT_EQ(errno, EBUSY);
    EXPECT_FALSE(std::ifstream(path, std::ios::binary).is_open());
    EXPECT_THROW(Updater::Core::Streams::OutputFileStream second(path), IOException);
    ::_close(fd);
#else
    ::close(fd);
#endif
    errno = 0;
    // The parent folder must exist already; Create does not make it.
    EXPECT_EQ(UnsharedFile::Create(scratch / "missing" / "out.bin"), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(FolderLock, OneHolderAtATimeAndTheLockFileStays)
{
    ScratchFolder scratch;
    fs::create_directories(scratch / "client" / ".updater");
    fs::create_directories(scratch / "other");
    {
        // The returned pointer is the lock: it is held as long as the object lives and given up at
        // the end of this scope.
        auto first = FolderLock::TryAcquire(scratch / "client");
        ASSERT_NE(first, nullptr);
        // A second holder in the same process is refused as one in another process is.
        EXPECT_EQ(FolderLock::TryAcquire(scratch / "client"), nullptr);
        // Another folder has its own lock. This one is a temporary and is released at the end of
        // the statement.
        EXPECT_NE(FolderLock::TryAcquire(scratch / "other"), nullptr);
        // The lock file is beside ".updater", and deleting ".updater" does not touch it.
        EXPECT_EQ(DirectoryTree::Kind(scratch / "client" / FolderLock::FileName), DirectoryTree::EntryKind::File);
        // The work folder may be deleted while the lock is held. Were the lock file inside it, the
        // next TryAcquire could make a new file and succeed beside the first holder.
        DirectoryTree::RemoveAll(scratch / "client" / ".updater");
        EXPECT_EQ(FolderLock::TryAcquire(scratch / "client"), nullptr);
    }
    // Free again although the lock file is still there, so the presence of the file alone does not
    // mean that the folder is locked.
    EXPECT_NE(FolderLock::TryAcquire(scratch / "client"), nullptr);
    EXPECT_TRUE(fs::exists(scratch / "client" / FolderLock::FileName));
    // Null means that someone else holds the lock; a folder that cannot be locked at all throws,
    // so the two are not confused.
    EXPECT_THROW(FolderLock::TryAcquire(scratch / "missing"), IOException);
}

TEST(FolderLock, ALinkInPlaceOfTheLockFileIsRefusedNeverFollowed)
{
    ScratchFolder scratch;
    const fs::path elsewhere = scratch / "elsewhere";
    Links::MakePrecious(elsewhere);
    int n = 0;
    for (const auto& c : LinkKinds) {
        SCOPED_TRACE(c.Name);
        // A client folder for each kind, because the refused link stays in place and would be in
        // the way of the next one.
        const fs::path client = scratch / ("client-" + std::to_string(++n));
        fs::create_directories(client);
        const fs::path file = client / FolderLock::FileName;
        if (!Links::MakeLinkInto(file, elsewhere, c.FileLink))
            continue;
        // A link is an error and not a null result, which would read as another updater at work.
        EXPECT_THROW(FolderLock::TryAcquire(client), IOException);
        EXPECT_EQ(Links::Files(elsewhere), Links::Precious());
    }
}
