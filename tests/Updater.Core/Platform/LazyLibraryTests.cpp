#include "Updater.Core/Platform/LazyLibrary.h"

#include <gtest/gtest.h>

#ifdef UPDATER_LAZY_LIBRARIES

#include "Updater.Core/Cryptography/RandomNumberGenerator.h"
#include "Updater.Core/Http/FlurlRequest.h"

#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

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

namespace {

// The process's last exit handler: OpenSSL still works there, after every other handler ran.
void DrawAtTheVeryEnd()
{
    try {
        Updater::Core::Cryptography::RandomNumberGenerator::GetBytes(16);
    } catch (...) {
        _exit(3);
    }
    _exit(0);
}

} // namespace

// Work on the pool can still be using OpenSSL while the process exits (a key derivation of a
// store that is released last); OpenSSL's own exit handler would tear it down under that work.
TEST(LazyLibraryDeathTest, OpenSslOutlivesTheExitHandlersWhoeverOpensItFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> firstUse;
    };
    const Case cases[] = {
        {"a random draw", [] { Updater::Core::Cryptography::RandomNumberGenerator::GetBytes(16); }},
        {"libcurl's set-up", [] { Updater::Core::Http::FlurlRequest::InitializeLibrary(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                std::atexit(&DrawAtTheVeryEnd); // before OpenSSL is set up, so it runs after its handler
                c.firstUse();
                std::exit(1);
            },
            testing::ExitedWithCode(0), "");
    }
}

#endif
