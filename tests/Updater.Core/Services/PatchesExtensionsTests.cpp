#include "Support/DefaultLocale.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Extensions/PatchesExtensions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using Updater::Core::Extensions::PatchesExtensions;
using Updater::Core::Models::Patches::PatchFile;
using Updater::Core::Models::Versions::PatchVersion;

namespace {

PatchFile File(std::string path, std::string hash)
{
    PatchFile file;
    file.Path = std::move(path);
    file.Hash = std::move(hash);
    return file;
}

PatchVersion Version(std::int32_t id, std::vector<PatchFile> files)
{
    PatchVersion version;
    version.VersionId = id;
    version.Files = std::move(files);
    return version;
}

// "path=hash" per entry, in result order.
std::vector<std::string> Describe(const std::vector<PatchFile>& files)
{
    // Both fields are dereferenced unchecked, so entries passed here must have a path and a hash.
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(*f.Path + "=" + *f.Hash);
    return out;
}

// common.dat is in each version and its hash names the version, so the merged entry shows which
// one won.
std::map<std::int32_t, PatchVersion> ThreeVersions()
{
    return {
        {1, Version(1, {File("common.dat", "v1"), File("only1.dat", "v1")})},
        {2, Version(2, {File("common.dat", "v2"), File("only2.dat", "v2")})},
        {3, Version(3, {File("common.dat", "v3"), File("only3.dat", "v3")})},
    };
}

} // namespace

TEST(PatchesExtensionsTests, MergesVersionsAfterTheGivenOneLaterVersionsWinning)
{
    const auto lists = ThreeVersions();

    // The start version itself is excluded: from 1, only versions 2 and 3 are merged and only1.dat
    // is absent. Without a start version all three count, and from 3 nothing newer is left.
    EXPECT_EQ(Describe(PatchesExtensions::CreatePatchList(lists, 1)),
              (std::vector<std::string>{"common.dat=v3", "only2.dat=v2", "only3.dat=v3"}));
    EXPECT_EQ(Describe(PatchesExtensions::CreatePatchList(lists, std::nullopt)),
              (std::vector<std::string>{"common.dat=v3", "only1.dat=v1", "only2.dat=v2", "only3.dat=v3"}));
    EXPECT_TRUE(PatchesExtensions::CreatePatchList(lists, 3).empty());
}

TEST(PatchesExtensionsTests, LaterEntryInOneListReplacesEarlierOne)
{
    const std::map<std::int32_t, PatchVersion> lists{
        {5, Version(5, {File("x.bin", "first"), File("y.bin", "y"), File("x.bin", "second")})}};

    EXPECT_EQ(Describe(PatchesExtensions::CreatePatchList(lists, std::nullopt)),
              (std::vector<std::string>{"x.bin=second", "y.bin=y"}));
}

TEST(PatchesExtensionsTests, OrdersPathsByCultureAwareCaseSensitiveCollation)
{
    // The order is the user's locale's: English here, whatever the host's (Danish puts B.txt first).
    const TestSupport::DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::map<std::int32_t, PatchVersion> lists{{1, Version(1, {
        File("B.txt", "1"), File("a.txt", "2"), File("b.txt", "3"), File("A.txt", "4"),
        File("data/Z.pak", "5"), File("Data/a.pak", "6"),
    })}};

    const auto files = PatchesExtensions::CreatePatchList(lists, std::nullopt);

    // Case does not decide before the letters do, and paths differing only in case stay apart.
    EXPECT_EQ(Describe(files), (std::vector<std::string>{"a.txt=2", "A.txt=4", "b.txt=3", "B.txt=1",
                                                         "Data/a.pak=6", "data/Z.pak=5"}));
}

TEST(PatchesExtensionsTests, MissingFileListOrPathFailsTheMerge)
{
    std::map<std::int32_t, PatchVersion> noFiles{{1, Version(1, {})}};
    // Version(1, {}) holds an empty list; the reset makes the list absent, which is the error
    // tested.
    noFiles[1].Files.reset();
    EXPECT_THROW(PatchesExtensions::CreatePatchList(noFiles, std::nullopt),
                 Updater::Core::Common::InvalidOperationException);

    std::map<std::int32_t, PatchVersion> noPath{{1, Version(1, {File("a", "1")})}};
    (*noPath[1].Files)[0].Path.reset();
    EXPECT_THROW(PatchesExtensions::CreatePatchList(noPath, std::nullopt),
                 Updater::Core::Common::InvalidOperationException);

    // A list at or below fromVersion is not visited, so its defects do not matter.
    EXPECT_NO_THROW(PatchesExtensions::CreatePatchList(noFiles, 1));
}
