#pragma once

// Links for the tests of code that must never follow one: a folder link is a directory junction on
// Windows and a symbolic link elsewhere. Wine 8 makes no junction (FSCTL_SET_REPARSE_POINT is not
// supported) but shows a Unix symbolic link to a folder as a directory reparse point, so under Wine
// such a link stands in for the junction. A Unix link to a file is a plain file to Wine's Windows
// calls (opened through, and DeleteFileW removes its target), so file links are made only where the
// system has them as links (not on Windows).

#include <filesystem>
#include <map>
#include <string>

namespace TestSupport {

class Links {
public:
    Links() = delete;

    static bool UnderWine();
    // A folder link at link naming target; false when none can be made here.
    static bool MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target);
    // A symbolic link to a file; false on Windows.
    static bool MakeFileLink(const std::filesystem::path& link, const std::filesystem::path& target);
    // A file link at link to the "a.txt" of folder (fileLink), else a folder link to folder; false
    // when no link of that kind can be made here.
    static bool MakeLinkInto(const std::filesystem::path& link, const std::filesystem::path& folder, bool fileLink);
    // Whether the link itself (not its target) is there.
    static bool Exists(const std::filesystem::path& link);
    // The regular files below folder (links not entered) by their relative paths with "/", and
    // their bytes: what a test compares to show that nothing behind a link was touched.
    static std::map<std::string, std::string> Files(const std::filesystem::path& folder);

    // The files a test puts behind a link ("a.txt" and "b.txt" with their bytes): after the test,
    // Files of their folder is still Precious().
    static const std::map<std::string, std::string>& Precious();
    // Writes them into folder, creating it.
    static void MakePrecious(const std::filesystem::path& folder);
};

} // namespace TestSupport
