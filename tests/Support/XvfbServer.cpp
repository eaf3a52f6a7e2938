/*
 * Runs a private X display and observes it through command-line tools. The constructor blocks
 * until Xvfb has told its display number, which the other methods pass to each tool they start.
 * xdotool answers one-off questions and clicks, while a single long-running xev, started by the
 * first WindowEvents call, reports windows being mapped and unmapped. Its raw output gathers in
 * pending_, and ReadEvents cuts whole events from it into events_, with sizes_ remembering the
 * last size seen for a window. Tools that cannot start or take too long end in exceptions.
 */
#include "Support/XvfbServer.h"

#include "Support/Deadline.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace TestSupport {

namespace {

// The failure of a helper program names it and the package that has it: a test that needs one
// fails at once, never waits for it.
std::string CannotStart(const char* program, const char* package, const QProcess& process)
{
    return std::string(program) + " cannot be started (" + process.errorString().toStdString() + "); the Debian package " +
           package + " has it (scripts/install-deps.sh installs it)";
}

int LimitMs()
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(WaitLimit).count());
}

// What is left of the wait, at least 1 ms (0 would only look).
int MsUntil(std::chrono::steady_clock::time_point deadline)
{
    // With 250 ms left this gives 250; 40 ms past the deadline it gives 1, not -40. Negative
    // values must not reach QProcess, which takes -1 as a wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

} // namespace

XvfbServer::XvfbServer()
{
    // Xvfb picks a free display itself and writes its number to the given descriptor (stdout).
    server_.setProgram(QStringLiteral("Xvfb"));
    // Without -noreset the server would reset whenever its last client disconnects, and each
    // xdotool or xprop call is a client that comes and goes.
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // Keeps the server's messages out of stdout, where only the display number is expected.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    if (!server_.waitForStarted(LimitMs()))
        throw std::runtime_error(CannotStart("Xvfb", "xvfb", server_));
    const auto deadline = WaitDeadline();
    QByteArray number;
    // The number may arrive in pieces: "1" and then "2\n" is display 12, so only the line break
    // ends it. All reads share one deadline.
    while (!number.contains('\n')) {
        if (!server_.waitForReadyRead(MsUntil(deadline)))
            throw std::runtime_error("Xvfb gave no display number within " + std::to_string(WaitLimit.count()) + " s");
        number += server_.readAllStandardOutput();
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

// xev goes first, while its display still exists. The server gets a polite end instead of a kill,
// so that it can remove its lock file and socket.
XvfbServer::~XvfbServer()
{
    if (listener_.state() != QProcess::NotRunning) {
        listener_.kill();
        listener_.waitForFinished();
    }
    server_.terminate();
    server_.waitForFinished();
}

// The exit code is not looked at: a search that finds no window ends with a nonzero code and no
// output, and callers get an empty string.
QString XvfbServer::Xdotool(const QStringList& arguments) const
{
    QProcess tool;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted(LimitMs()))
        throw std::runtime_error(CannotStart("xdotool", "xdotool", tool));
    if (!tool.waitForFinished(LimitMs()))
        throw WaitTimedOut("xdotool " + arguments.join(QLatin1Char(' ')).toStdString());
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Asks for the ids first and then for each geometry, so a window can vanish in between; its
// geometry then has no WIDTH.
std::vector<XvfbServer::WindowInfo> XvfbServer::VisibleWindows(qint64 pid) const
{
    std::vector<WindowInfo> windows;
    const QStringList ids = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(pid)})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString shell = Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        // Reads one "NAME=number" line, such as 640 from "WIDTH=640". A missing name gives -1,
        // which X or Y can also really be, so the caller tests WIDTH.
        auto value = [&shell](const char* name) {
            const auto match = QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name))).match(shell);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        const int width = value("WIDTH");
        if (width <= 0)
            continue; // gone meanwhile
        windows.push_back({id, QRect(value("X"), value("Y"), width, value("HEIGHT"))});
    }
    return windows;
}

// Returns a copy of all events since xev began to listen, not just the new ones. Call it before
// the action to be observed, as earlier events are not reported.
std::vector<XvfbServer::WindowEvent> XvfbServer::WindowEvents()
{
    if (!listening_) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        listener_.setProcessEnvironment(environment);
        listener_.setStandardErrorFile(QProcess::nullDevice());
        listener_.start(QStringLiteral("xev"), {QStringLiteral("-root"), QStringLiteral("-event"),
                                                QStringLiteral("substructure"), QStringLiteral("-event"),
                                                QStringLiteral("property")});
        if (!listener_.waitForStarted(LimitMs()))
            throw std::runtime_error(CannotStart("xev", "x11-utils", listener_));
        // A property change of the root window that xev reports proves that it listens.
        const auto deadline = WaitDeadline();
        // A property set before xev has selected its events goes unreported, so the probe is
        // repeated until one shows up.
        while (!pending_.contains("PropertyNotify")) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw WaitTimedOut("xev to report a property change of the root window of " + display_.toStdString());
            QProcess probe;
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-display"), display_, QStringLiteral("-root"),
                                                  QStringLiteral("-f"), QStringLiteral("_TEST_PROBE"),
                                                  QStringLiteral("8s"), QStringLiteral("-set"),
                                                  QStringLiteral("_TEST_PROBE"), QStringLiteral("1")});
            if (!probe.waitForStarted(LimitMs()))
                throw std::runtime_error(CannotStart("xprop", "x11-utils", probe));
            if (!probe.waitForFinished(LimitMs()))
                throw WaitTimedOut("xprop to set a property of the root window");
            if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
                throw std::runtime_error("xprop could not set a property of the root window of " +
                                         display_.toStdString());
            listener_.waitForReadyRead(200);
            pending_ += listener_.readAllStandardOutput();
            // Checked after the read, so that output xev left before it ended still counts.
            if (listener_.state() == QProcess::NotRunning && !pending_.contains("PropertyNotify"))
                throw std::runtime_error("xev ended before it reported an event of " + display_.toStdString());
        }
        // Set only after the proof; pending_ keeps the probe events, which ReadEvents drops as
        // neither map nor unmap.
        listening_ = true;
    }
    ReadEvents();
    return events_;
}

// A 400x300 window that is shown and then hidden gives "+400x300", "-400x300".
QStringList XvfbServer::WindowSequence()
{
    QStringList sequence;
    for (const auto& event : WindowEvents())
        sequence << QStringLiteral("%1%2x%3")
                        .arg(event.Mapped ? QLatin1Char('+') : QLatin1Char('-'))
                        .arg(event.Size.width())
                        .arg(event.Size.height());
    return sequence;
}

// Waits for more events than events_ held on entry; those already returned by WindowEvents do not
// count. Other output, such as a property change, only uses up part of the wait. Returns false
// once xev is not running, which includes any call before the first WindowEvents.
bool XvfbServer::WaitForWindowEvent()
{
    const std::size_t before = events_.size();
    const auto deadline = WaitDeadline();
    while (events_.size() == before) {
        if (!listener_.waitForReadyRead(MsUntil(deadline))) {
            if (listener_.state() != QProcess::NotRunning)
                throw WaitTimedOut("a window event of " + display_.toStdString());
            return false;
        }
        ReadEvents();
    }
    return true;
}

void XvfbServer::ReadEvents()
{
    // Without an event loop QProcess takes in what the pipe holds only when asked to.
    while (listener_.waitForReadyRead(0))
        pending_ += listener_.readAllStandardOutput();
    // An earlier wait may have taken bytes into QProcess's buffer already, for which the zero wait
    // reports nothing new.
    pending_ += listener_.readAllStandardOutput();
    // xev writes each event at once: an empty line, "MapNotify event, serial 18, ... window 0x50d,",
    // then indented lines, the last one not ending in ",". Whole events are taken off the front.
    static const QRegularExpression kind(QStringLiteral("^(\\w+) event"));
    // Takes the last window named in an event. In a MapNotify the first is the one xev listens on,
    // here the root, and the last is the window mapped.
    static const QRegularExpression window(QStringLiteral("window (0x[0-9a-f]+)[,]?(?!.*window 0x)"));
    static const QRegularExpression size(QStringLiteral("width (\\d+), height (\\d+)"));
    for (;;) {
        while (pending_.startsWith('\n'))
            pending_.remove(0, 1);
        qsizetype end = pending_.indexOf("\n\n");
        if (end < 0) {
            // No blank line follows the newest event yet. It is whole if its last line is finished
            // and does not end in a comma; otherwise it stays in pending_ for the next call.
            if (!pending_.endsWith('\n') || pending_.endsWith(",\n"))
                break;
            end = pending_.size() - 1;
        }
        // Joins the indented lines with single spaces, so that the patterns can match across them.
        const QString event = QString::fromLatin1(pending_.left(end)).simplified();
        pending_.remove(0, end + 1);
        const QString name = kind.match(event).captured(1);
        const QString id = window.match(event).captured(1);
        // Map and unmap events carry no size, so it is kept from the events that do, such as
        // CreateNotify and ConfigureNotify.
        const auto dimensions = size.match(event);
        if (dimensions.hasMatch())
            sizes_[id] = QSize(dimensions.captured(1).toInt(), dimensions.captured(2).toInt());
        if (event.contains(QLatin1String("synthetic YES")))
            continue; // a client's own notice (Qt withdraws a window with one), not the server's
        // A window whose size was never seen gets the default QSize, -1 by -1.
        if (name == QLatin1String("MapNotify") || name == QLatin1String("UnmapNotify"))
            events_.push_back({name == QLatin1String("MapNotify"), id, sizes_.value(id)});
    }
}

// x and y count from the window's top left corner. Move and click go in one command, so the
// pointer is in place before button 1 is pressed.
void XvfbServer::Click(const WindowInfo& window, int x, int y) const
{
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window.Id, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace TestSupport
