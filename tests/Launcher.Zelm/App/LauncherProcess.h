#pragma once

#include "Support/TempDir.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <source_location>
#include <string>

namespace LauncherTests {

// The built launcher as a child process, with a home folder of its own (so its Documents, its
// secure store and its data-protection key live in a temporary folder) and its working folder,
// which receives "launcher.log".
class LauncherProcess {
public:
    struct Options {
        QStringList Arguments;
        std::filesystem::path WorkingDirectory;
        std::filesystem::path Program = LAUNCHER_PATH;
        QString Platform = QStringLiteral("offscreen");
        QString Display;
        QMap<QString, QString> Environment;
    };

    explicit LauncherProcess(Options options);
    ~LauncherProcess(); // kills the process when it still runs
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    qint64 Pid() const { return process_.processId(); }
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    // The exit code; -1 when the process crashed. A process still running after WaitLimit fails the
    // test (the body ends with TestSupport::WaitTimedOut).
    int WaitForExit(const std::source_location& where = std::source_location::current());
    void Kill();
    // Everything the process wrote to its standard streams so far.
    QString Output();

    QString Log() const;
    int CountLogLines(const QString& text) const;
    const std::filesystem::path& Home() const { return home_.Path(); }

private:
    Options options_;
    TestSupport::TempDir home_;
    QProcess process_;
    QString output_;
};

// Polls until the condition holds; false when the process ended first (and the condition still
// does not hold). The child reports only through its files and windows. After WaitLimit the test
// fails naming what it waited for.
bool WaitFor(const std::function<bool()>& condition, const LauncherProcess& process,
             const std::string& what = "a condition", const std::source_location& where = std::source_location::current());

// Polls until the condition holds, for what a process started by the launcher leaves behind.
void WaitFor(const std::function<bool()>& condition, const std::string& what = "a condition",
             const std::source_location& where = std::source_location::current());

QString ReadText(const std::filesystem::path& file);
void WriteText(const std::filesystem::path& file, const QString& text);

} // namespace LauncherTests
