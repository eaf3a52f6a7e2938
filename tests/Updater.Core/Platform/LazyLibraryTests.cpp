#include "Updater.Core/Platform/LazyLibrary.h"

#include <gtest/gtest.h>

#ifdef UPDATER_LAZY_LIBRARIES

#include <zlib.h>

using Updater::Core::Platform::LazyLibrary;

TEST(LazyLibrary, GivesTheLibrarysOwnFunction)
{
    LazyLibrary z("libz.so.1");
    auto* version = z.Function<decltype(::zlibVersion)>("zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), zlibVersion());
    EXPECT_EQ(z.Function("zlibVersion"), reinterpret_cast<void*>(version)); // one handle, looked up again
}

TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionEndsTheProcessNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(LazyLibrary("libno-such-library.so.7").Function("anything"),
                 "libno-such-library\\.so\\.7: cannot open shared library");
    EXPECT_DEATH(LazyLibrary("libz.so.1").Function("no_such_function"),
                 "libz\\.so\\.1: symbol no_such_function not found");
}

#endif
