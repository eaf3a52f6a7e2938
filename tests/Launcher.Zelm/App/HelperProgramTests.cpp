// The helper programs of the window tests: one that cannot be started fails the test at once with
// its name, never leaves it waiting.

#include "Support/TempDir.h"
#include "Support/XvfbServer.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// PATH holds only the named programs (links to the installed ones) while it lives.
class RestrictedPath {
public:
    // PATH is replaced only after every link is made: findExecutable needs the old one to find the
    // installed programs. A missing program throws before PATH was touched, which matters because
    // the destructor does not run for a half-built object.
    explicit RestrictedPath(const std::vector<QString>& programs) : saved_(qgetenv("PATH"))
    {
        for (const QString& program : programs) {
            const QString installed = QStandardPaths::findExecutable(program);
            if (installed.isEmpty())
                throw std::runtime_error(program.toStdString() + " is not installed");
            fs::create_symlink(installed.toStdString(), folder_ / program.toStdString());
        }
        qputenv("PATH", QByteArray::fromStdString(folder_.Path().string()));
    }
    // The body runs before the members are destroyed, so PATH no longer names the folder when its
    // links go.
    ~RestrictedPath() { qputenv("PATH", saved_); }
    RestrictedPath(const RestrictedPath&) = delete;
    RestrictedPath& operator=(const RestrictedPath&) = delete;

private:
    QByteArray saved_;
    TestSupport::TempDir folder_;
};

} // namespace

TEST(HelperPrograms, AMissingOneFailsAtOnceWithItsName)
{
    struct Case {
        const char* missing;
        std::vector<QString> present;
        std::function<void(TestSupport::XvfbServer&)> use;
    };
    // The first three cases keep Xvfb so that the server starts and the helper's own call fails.
    // WindowEvents is tried once without xev and once without xprop. In the last case the
    // constructor has to fail, so nothing is called.
    const Case cases[] = {
        {"xev", {QStringLiteral("Xvfb"), QStringLiteral("xprop")}, [](TestSupport::XvfbServer& x) { x.WindowEvents(); }},
        {"xprop", {QStringLiteral("Xvfb"), QStringLiteral("xev")}, [](TestSupport::XvfbServer& x) { x.WindowEvents(); }},
        {"xdotool", {QStringLiteral("Xvfb")}, [](TestSupport::XvfbServer& x) { x.VisibleWindows(1); }},
        {"Xvfb", {}, [](TestSupport::XvfbServer&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        const RestrictedPath path(c.present);
        // Stays in place when nothing is thrown; the check below then fails and prints it.
        std::string error = "(no error)";
        try {
            TestSupport::XvfbServer x;
            c.use(x);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_TRUE(error.starts_with(std::string(c.missing) + " cannot be started")) << error;
    }
}
