/*
 * Runs the built launcher as a child process and lets tests watch it from outside. The constructor
 * prepares a private environment and starts the process; after that, tests poll its log file or
 * other signs with WaitFor, and then collect the exit code. Standard output is gathered in one
 * buffer that both WaitForExit and Output extend, so no part is lost between calls. The log is
 * read from disk anew on each request and reflects what has been written so far.
 */
#include "LauncherProcess.h"

#include <QFile>
#include <QProcessEnvironment>

#include <chrono>
#include <thread>

namespace LauncherTests {

LauncherProcess::LauncherProcess(Options options) : options_(std::move(options))
{
    auto environment = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(home_.Path().string());
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // The runtime folder must exist and belong to its owner alone (mode 0700), or Qt complains
    // about it in the output.
    std::filesystem::create_directories(home_.Path() / "run");
    std::filesystem::permissions(home_.Path() / "run", std::filesystem::perms::owner_all);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), options_.Platform);
    if (!options_.Display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), options_.Display);
    // A launcher built with AddressSanitizer also runs with a preloaded library.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
    // Inserted last, so a test can override any of the values above.
    for (auto it = options_.Environment.cbegin(); it != options_.Environment.cend(); ++it)
        environment.insert(it.key(), it.value());

    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(QString::fromStdString(options_.WorkingDirectory.string()));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QString::fromStdString(options_.Program.string()), options_.Arguments);
    // Waits without a limit, so Pid is usable once the constructor has returned.
    process_.waitForStarted(-1);
}

LauncherProcess::~LauncherProcess()
{
    // Runs before the members are destroyed, so the process is gone before its home folder is. The
    // working folder belongs to the caller and must outlive this object.
    Kill();
}

int LauncherProcess::WaitForExit()
{
    // No time limit: a launcher that hangs blocks the test here.
    process_.waitForFinished(-1);
    output_ += QString::fromUtf8(process_.readAll());
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void LauncherProcess::Kill()
{
    if (Running()) {
        process_.kill();
        // kill only sends the signal; the wait makes sure that the process has ended.
        process_.waitForFinished(-1);
    }
}

QString LauncherProcess::Output()
{
    // readAll empties QProcess's buffer, so new text is appended to what earlier calls already
    // took.
    output_ += QString::fromUtf8(process_.readAll());
    return output_;
}

QString LauncherProcess::Log() const
{
    return ReadText(options_.WorkingDirectory / "launcher.log");
}

int LauncherProcess::CountLogLines(const QString& text) const
{
    int count = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one. A missing log
    // gives 0 for a text that is not empty.
    for (const QString& line : Log().split(QLatin1Char('\n')))
        if (line.contains(text))
            ++count;
    return count;
}

bool WaitFor(const std::function<bool()>& condition, const LauncherProcess& process)
{
    while (!condition()) {
        // The condition may have come true between the last probe and the end of the process, so
        // it is asked once more.
        if (!process.Running())
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // between probes only
    }
    return true;
}

void WaitFor(const std::function<bool()>& condition)
{
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // between probes only
}

// A file that is missing or cannot be opened reads as empty text, so pollers can ask before it
// exists.
QString ReadText(const std::filesystem::path& file)
{
    QFile in(QString::fromStdString(file.string()));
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
