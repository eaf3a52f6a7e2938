/*
 * Hands one test of a root process to a child that runs as user and group 65534, and turns the
 * child's result into the parent test's result. RunBody starts the same executable with a filter
 * for the current test and Flag; there DropIfAsked gives up the ids from main(), so the child's
 * own call of RunBody sees a user other than root and lets the body run. The parent has only the
 * exit code and gtest's printed lines to judge by, so the order of its checks matters.
 * ChildVariable keeps a child that is still root from starting another.
 */
#include "Support/Unprivileged.h"

#include "Support/TempDir.h"

#include "Updater.Core/Platform/Utf8.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <grp.h>
#include <unistd.h>
#endif

namespace TestSupport {

namespace {

// Written by the child and searched for by RunBody in its output, so both sides must use this one
// constant.
constexpr const char* CannotRunText = "cannot run as an unprivileged user here: ";

#ifndef _WIN32
constexpr uid_t NobodyUser = 65534;
constexpr gid_t NobodyGroup = 65534;
// A test that runs longer than this in the child has hung.
constexpr int ChildDeadlineMs = 240'000;
// Set for the child, which must not start a child of its own.
constexpr const char* ChildVariable = "LAUNCHER_TEST_UNPRIVILEGED_CHILD";

// _exit runs no exit handlers and flushes no stdio buffers, hence the explicit flush before it.
[[noreturn]] void CannotRun(const std::string& why)
{
    std::fprintf(stderr, "%s%s\n", CannotRunText, why.c_str());
    std::fflush(stderr);
    ::_exit(Unprivileged::CannotDrop);
}

QString Text(const std::filesystem::path& path)
{
    return QString::fromStdString(Updater::Core::Platform::Utf8::FromPath(path));
}

// The text between two markers of gtest's output, trimmed of line breaks.
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    // If either marker is missing, the whole text comes back, so a message is too long rather than
    // lost. An empty "from" matches at 0.
    const auto start = text.find(from);
    const auto end = text.find(to, start == std::string::npos ? 0 : start);
    if (start == std::string::npos || end == std::string::npos)
        return text;
    std::string part = text.substr(start + from.size(), end - start - from.size());
    while (!part.empty() && (part.front() == '\n' || part.front() == '\r'))
        part.erase(part.begin());
    while (!part.empty() && (part.back() == '\n' || part.back() == '\r'))
        part.pop_back();
    return part;
}
#endif

} // namespace

void Unprivileged::DropIfAsked(int& argc, char** argv)
{
    int found = -1;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], Flag) == 0)
            found = i;
    if (found < 0)
        return;
    // With argc 3 and the flag at 1, argv[2] moves to 1 and the null pointer to 2, then argc
    // becomes 2.
    for (int i = found; i + 1 <= argc; ++i)
        argv[i] = argv[i + 1]; // argv[argc] is the null pointer
    --argc;
#ifdef _WIN32
    std::fprintf(stderr, "%snot on Windows\n", CannotRunText);
    std::exit(CannotDrop);
#else
    std::error_code error;
    // A failed read gives an empty path, which the folder check below reports.
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    // The user id goes last: once it is no longer root, the process may not change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyGroup) != 0 || ::setuid(NobodyUser) != 0)
        CannotRun(std::string("setgroups/setgid/setuid: ") + std::strerror(errno));
    // Getting root back must fail; if it succeeded, the checks in the test body would prove
    // nothing.
    if (::setuid(0) == 0 || ::geteuid() != NobodyUser || ::getegid() != NobodyGroup)
        CannotRun("the user ids did not change for good");
    if (folder.empty() || ::access(folder.c_str(), R_OK | X_OK) != 0)
        CannotRun("nobody may not read the test program's folder " + Updater::Core::Platform::Utf8::FromPath(folder));
#endif
}

Unprivileged::Outcome Unprivileged::RunBody()
{
#ifdef _WIN32
    return {};
#else
    // The default Outcome has RanElsewhere false, so the calling macro goes on into the body.
    if (::geteuid() != 0)
        return {};
    // Still root although marked as the child: starting again here would repeat without end.
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        ADD_FAILURE() << "the test program's main() did not drop to nobody (Unprivileged::DropIfAsked)";
        return {true, false, {}};
    }
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();

    // The child's temporary folder, home and runtime folder, nobody's own.
    TempDir folder;
    const auto home = folder / "home";
    const auto runtime = folder / "runtime";
    // The parent folder comes first, and each is given to nobody, who could not write to root's
    // folders.
    for (const auto& path : {folder.Path(), home, runtime}) {
        std::filesystem::create_directories(path);
        if (::chown(path.c_str(), NobodyUser, NobodyGroup) != 0) {
            ADD_FAILURE() << "chown of " << path << ": " << std::strerror(errno);
            return {true, false, {}};
        }
    }
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), Text(folder.Path()));
    environment.insert(QStringLiteral("HOME"), Text(home));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Text(runtime));
    // Inherited XDG folders would bypass the new HOME, shard settings could filter out the one
    // test, and GTEST_OUTPUT could overwrite the parent's report.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_OUTPUT"})
        environment.remove(QString::fromLatin1(variable));

    QProcess child;
    child.setProgram(Text(std::filesystem::read_symlink("/proc/self/exe")));
    child.setArguments({QStringLiteral("--gtest_filter=") + QString::fromStdString(name), QString::fromLatin1(Flag)});
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(Text(folder.Path()));
    // The reason from CannotRun goes to stderr and gtest's lines to stdout; merged, one read gets
    // both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    if (!child.waitForStarted(ChildDeadlineMs)) {
        ADD_FAILURE() << "the test program did not start again: " << child.errorString().toStdString();
        return {true, false, {}};
    }
    const bool ended = child.waitForFinished(ChildDeadlineMs);
    if (!ended) {
        child.kill();
        child.waitForFinished(ChildDeadlineMs);
    }
    const std::string output = child.readAll().toStdString();
    if (!ended) {
        ADD_FAILURE() << name << " as nobody did not end within " << ChildDeadlineMs / 1000 << " s:\n" << output;
        return {true, false, {}};
    }
    // Must precede the general check for a nonzero code, which would report 77 as a failure.
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == CannotDrop) {
        const auto said = output.find(CannotRunText);
        // Cuts at the first line break, so the message is just the line that CannotRun or
        // DropIfAsked printed.
        return {true, true, said == std::string::npos ? output : Between(output.substr(said), "", "\n")};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << name << " failed as nobody (exit code " << child.exitCode() << "):\n" << output;
        return {true, false, {}};
    }
    // A skipped test also exits with 0, so only the printed line tells it from a passed one.
    if (output.find("[  SKIPPED ] " + name) != std::string::npos)
        return {true, true, "as nobody: " + Between(output, "[ RUN      ] " + name, "[  SKIPPED ] " + name)};
    // gtest can exit with 0 when the filter matches no test, so success needs the OK line too.
    if (output.find("[       OK ] " + name) == std::string::npos)
        ADD_FAILURE() << name << " did not run as nobody:\n" << output;
    return {true, false, {}};
#endif
}

} // namespace TestSupport
