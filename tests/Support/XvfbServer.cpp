#include "Support/XvfbServer.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <stdexcept>

namespace TestSupport {

XvfbServer::XvfbServer()
{
    // Xvfb picks a free display itself and writes its number to the given descriptor (stdout).
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    if (!server_.waitForStarted())
        throw std::runtime_error("Xvfb did not start");
    QByteArray number;
    while (!number.contains('\n')) {
        if (!server_.waitForReadyRead(-1))
            throw std::runtime_error("Xvfb gave no display number");
        number += server_.readAllStandardOutput();
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

XvfbServer::~XvfbServer()
{
    server_.terminate();
    server_.waitForFinished();
}

QString XvfbServer::Xdotool(const QStringList& arguments) const
{
    QProcess tool;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(-1);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

std::vector<XvfbServer::WindowInfo> XvfbServer::VisibleWindows(qint64 pid) const
{
    std::vector<WindowInfo> windows;
    const QStringList ids = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(pid)})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString shell = Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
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

void XvfbServer::Click(const WindowInfo& window, int x, int y) const
{
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window.Id, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace TestSupport
