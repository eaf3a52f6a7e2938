// The updater's work folder: whatever stands in the way of a part folder or file is replaced, and
// a link anywhere from ".updater" down is removed, never written through.

#include "Support/Links.h"
#include "Support/TempDir.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Pipelines/WorkFolder.h"
#include "Updater.Core/Platform/DirectoryTree.h"
#include "Updater.Core/Streams/OutputFileStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;
using TestSupport::Links;
using Updater::Core::Pipelines::WorkFolder;
using Updater::Core::Platform::DirectoryTree;

namespace {

} // namespace

// Each case plants one link in an otherwise empty client folder, writes 0.part the way the updater
// does, and then checks both ends: the path to the part is made of real folders and a real file,
// and the folder the link named still holds what MakePrecious put there.
TEST(WorkFolder, ALinkWhereAPartFolderOrFileGoesIsRemovedAndTheFileWrittenInTheClientFolder)
{
    const struct {
        const char* Name;
        const char* Link; // below the client folder
        bool FileLink;
    } cases[] = {
        {"the work folder a folder link", ".updater", false},
        {"a part folder a folder link", ".updater/data", false},
        {"a chunk folder a folder link", ".updater/data/big.bin.gz", false},
        {"a part file a file link", ".updater/data/big.bin.gz/0.part", true},
        {"a part file a folder link", ".updater/data/big.bin.gz/0.part", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TestSupport::TempDir scratch;
        const fs::path elsewhere = scratch / ("elsewhere-" + std::to_string(++n));
        Links::MakePrecious(elsewhere);
        const fs::path client = scratch / "client";
        const fs::path link = client / c.Link;
        // Only the folders above the link are made. For ".updater" that is the client folder
        // alone; for "0.part" it is everything down to big.bin.gz.
        fs::create_directories(link.parent_path());
        // A system that cannot make this kind of link skips the case instead of failing it.
        if (!Links::MakeLinkInto(link, elsewhere, c.FileLink))
            continue;
        const fs::path part = client / ".updater" / "data" / "big.bin.gz" / "0.part";

        // PrepareFile has to come first: the stream refuses a link at its path, so it opens only
        // once the way is cleared.
        const auto write = [&] {
            WorkFolder::PrepareFile(client, part);
            Updater::Core::Streams::OutputFileStream out(part);
            const std::string bytes = "part bytes";
            out.Write(std::as_bytes(std::span(bytes.data(), bytes.size())), 0, static_cast<std::int32_t>(bytes.size()));
            out.Flush();
        };
        if (Links::UnderWine()) {
            // Wine removes no reparse point through the Windows calls: the write fails instead.
            EXPECT_THROW(write(), Updater::Core::Common::IOException);
            EXPECT_TRUE(Links::Exists(link));
        } else {
            write();
            EXPECT_EQ(DirectoryTree::Kind(part), DirectoryTree::EntryKind::File);
            // Walks up from big.bin.gz over data to .updater and stops before the client folder,
            // which is not checked.
            for (fs::path p = part.parent_path(); p != client; p = p.parent_path())
                EXPECT_EQ(DirectoryTree::Kind(p), DirectoryTree::EntryKind::Folder) << p;
        }
        // Checked on both branches, since a write that fails must not have touched the link's
        // target either.
        EXPECT_EQ(Links::Files(elsewhere), Links::Precious());
    }
}
