#pragma once

#include <QMap>
#include <QProcess>
#include <QSize>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace TestSupport {

// A private X server (Xvfb, 1280 x 1024) for tests that look at a child process's real windows.
// Windows are found through the process id the Qt xcb platform stores on each of them, and driven
// with xdotool.
class XvfbServer {
public:
    struct WindowInfo {
        QString Id;
        QRect Geometry;
    };

    // A top-level window shown or hidden, with its size at that moment, as the server reported it.
    struct WindowEvent {
        bool Mapped;
        QString Id;
        QSize Size;
    };

    // Throws std::runtime_error when Xvfb does not start. Every helper program (Xvfb, xdotool, xev,
    // xprop) that cannot be started is a std::runtime_error naming it.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for the DISPLAY of child processes.
    const QString& Display() const noexcept { return display_; }

    // The mapped windows of the process, in the server's stacking order.
    std::vector<WindowInfo> VisibleWindows(qint64 pid) const;

    // From the first call on, every top-level window shown or hidden on the server is recorded;
    // WindowEvents gives them in the server's order (reading what arrived so far). Throws
    // std::runtime_error naming the program when xev or xprop (x11-utils) cannot be started.
    std::vector<WindowEvent> WindowEvents();
    // The same events as "+WxH" (shown) and "-WxH" (hidden).
    QStringList WindowSequence();
    // Waits (without polling) until the next window event arrives; false when the listener ended,
    // TestSupport::WaitTimedOut when none came within the wait limit.
    bool WaitForWindowEvent();

    // A left click at a point of the window (window coordinates).
    void Click(const WindowInfo& window, int x, int y) const;

private:
    QString Xdotool(const QStringList& arguments) const;

    void ReadEvents();

    QProcess server_;
    QString display_;
    QProcess listener_;
    bool listening_ = false;
    QByteArray pending_;
    std::vector<WindowEvent> events_;
    QMap<QString, QSize> sizes_;
};

} // namespace TestSupport
