/*
 * Starts the launcher in an environment of its own and gives tests its exit code, its output and
 * its log. The constructor prepares the environment and starts the process; a test then waits with
 * WaitForExit or polls with one of the WaitFor functions. Output gathers in a member as it is
 * read, while the log is read anew from the working folder at each call. The destructor ends a
 * process that is still running.
 */
#include "LauncherProcess.h"

#include "Support/Deadline.h"

#include <QFile>
#include <QProcessEnvironment>

#include <chrono>
#include <thread>

namespace LauncherTests {

namespace {

// QProcess takes its limits as int milliseconds: 30 seconds become 30000.
int Milliseconds(std::chrono::seconds limit)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
}

} // namespace

LauncherProcess::LauncherProcess(Options options) : options_(std::move(options))
{
    auto environment = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(home_.Path().string());
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    std::filesystem::create_directories(home_.Path() / "run");
    // The XDG rules want the runtime folder to be open to its owner only, mode 0700.
    std::filesystem::permissions(home_.Path() / "run", std::filesystem::perms::owner_all);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), options_.Platform);
    if (!options_.Display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), options_.Display);
    // A launcher built with AddressSanitizer also runs with a preloaded library.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
    // Inserted last, so a test's own variables win over the ones set above.
    for (auto it = options_.Environment.cbegin(); it != options_.Environment.cend(); ++it)
        environment.insert(it.key(), it.value());

    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(QString::fromStdString(options_.WorkingDirectory.string()));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QString::fromStdString(options_.Program.string()), options_.Arguments);
    process_.waitForStarted(Milliseconds(TestSupport::WaitLimit));
}

LauncherProcess::~LauncherProcess()
{
    // Kill also waits for the end, so the process is gone before its home folder is deleted.
    Kill();
}

int LauncherProcess::WaitForExit(const std::source_location& where)
{
    // waitForFinished also gives false for a process that has already ended, which would look like
    // a timeout; hence the check of Running first.
    if (Running() && !process_.waitForFinished(Milliseconds(TestSupport::WaitLimit)))
        TestSupport::TimedOut("the exit of the launcher process", where);
    output_ += QString::fromUtf8(process_.readAll());
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void LauncherProcess::Kill()
{
    if (Running()) {
        process_.kill();
        // Only reported, not thrown as in WaitForExit: Kill runs in the destructor, where an
        // escaping exception would end the test program.
        if (!process_.waitForFinished(Milliseconds(TestSupport::WaitLimit)))
            TestSupport::ReportTimeout("the end of the killed launcher process", std::source_location::current());
    }
}

QString LauncherProcess::Output()
{
    // readAll hands over each byte once, so new output is added to what was read before.
    output_ += QString::fromUtf8(process_.readAll());
    return output_;
}

QString LauncherProcess::Log() const
{
    return ReadText(options_.WorkingDirectory / "launcher.log");
}

int LauncherProcess::CountLogLines(const QString& text) const
{
    // Counts lines, not hits: a line holding the text twice adds one. Without a log file the count
    // is 0.
    int count = 0;
    for (const QString& line : Log().split(QLatin1Char('\n')))
        if (line.contains(text))
            ++count;
    return count;
}

bool WaitFor(const std::function<bool()>& condition, const LauncherProcess& process, const std::string& what,
             const std::source_location& where)
{
    const auto deadline = TestSupport::WaitDeadline();
    while (!condition()) {
        // The process may meet the condition and end between the two checks, so the condition is
        // asked once more.
        if (!process.Running())
            return condition();
        if (std::chrono::steady_clock::now() >= deadline)
            TestSupport::TimedOut(what + " while the launcher runs", where);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // between probes only
    }
    return true;
}

void WaitFor(const std::function<bool()>& condition, const std::string& what, const std::source_location& where)
{
    const auto deadline = TestSupport::WaitDeadline();
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            TestSupport::TimedOut(what, where);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // between probes only
    }
}

QString ReadText(const std::filesystem::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    // A file that cannot be opened reads like an empty one, which lets callers poll for a file
    // that does not exist yet.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll());
}

void WriteText(const std::filesystem::path& file, const QString& text)
{
    QFile out(QString::fromStdString(file.string()));
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(text.toUtf8());
}

} // namespace LauncherTests
