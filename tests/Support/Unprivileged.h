#pragma once

// Test bodies whose checks need file permissions to hold (an unreadable file, a folder nobody may
// write), which root passes by. As root, such a body runs in a child: the test program started
// again for that one test, which drops to "nobody" (65534:65534) first thing in main(), before any
// thread exists; the test takes the child's outcome. Elsewhere (another user, Windows) the body runs
// in the test process itself.
//
//     TEST(Suite, Name)
//     {
//         RUN_BODY_AS_UNPRIVILEGED_USER();
//         ...
//     }

#include <gtest/gtest.h>

#include <string>

namespace TestSupport {

class Unprivileged {
public:
    // The argument that asks a test program to drop to nobody.
    static constexpr const char* Flag = "--as-unprivileged-user";
    // A child's exit code when it cannot run as nobody here.
    static constexpr int CannotDrop = 77;

    // First thing in main(): with Flag among the arguments, removes it, drops every privilege and
    // becomes nobody, or ends the process with CannotDrop. Without it, does nothing.
    static void DropIfAsked(int& argc, char** argv);

    struct Outcome {
        bool RanElsewhere = false; // false: the body is to run here
        bool Skipped = false;      // the child skipped the test, or could not run as nobody
        std::string Message;       // why it skipped
    };
    // Runs the current test in a child as nobody when this process is root; reports the child's
    // failures (with its output) as failures of the current test.
    static Outcome RunBody();
};

} // namespace TestSupport

#define RUN_BODY_AS_UNPRIVILEGED_USER()                                                               \
    if (const ::TestSupport::Unprivileged::Outcome unprivileged_ = ::TestSupport::Unprivileged::RunBody(); \
        unprivileged_.RanElsewhere) {                                                                 \
        if (unprivileged_.Skipped)                                                                    \
            GTEST_SKIP() << unprivileged_.Message;                                                    \
        return;                                                                                       \
    }
