#include "Updater.Core/Extensions/PathGuard.h"

#include <gtest/gtest.h>

#include <string>

using Updater::Core::Extensions::PathGuard;

TEST(PathGuardTests, AcceptsOnlyRelativePathsOfPlainNames)
{
    struct Case {
        std::string path;
        bool safe;
    };
    const Case cases[] = {
        {"game.exe", true},
        {"bin/game.dll", true},
        {"bin\\game.dll", true},
        {"a/./b//c.txt", true},
        {"a/../b.txt", false},
        {"..file", true},
        {"", false},
        {"../outside.txt", false},
        {"..\\outside.txt", false},
        {"a/../../outside.txt", false},
        {"a/b/../../../x", false},
        {"/etc/passwd", false},
        {"\\\\server\\share\\x", false},
        {"C:\\Windows\\x.dll", false},
        {"C:x.dll", false},
        {"file.txt:stream", false},
        {"bin/", false},
        {"bin/.", false},
        {"bin/..", false},
        {".", false},
        {"..", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathGuard::IsSafeRelativePath(c.path), c.safe) << '"' << c.path << '"';
}

TEST(PathGuardTests, IsInsideComparesNormalisedPaths)
{
    struct Case {
        std::string root;
        std::string path;
        bool inside;
    };
    const Case cases[] = {
        {"/c/client", "/c/client/a.txt", true},
        {"/c/client/", "/c/client/a/b.txt", true},
        {"/c/client", "/c/client", true},
        {"/c/client", "/c/client/a/../b.txt", true},
        {"/c/client", "/c/client/../outside.txt", false},
        {"/c/client", "/c/clientx/a.txt", false},
        {"/c/client/.updater", "/c/client/a.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathGuard::IsInside(c.root, c.path), c.inside) << c.root << " | " << c.path;
}
