#include "Launcher.Zelm/Styles/Fonts.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QFontDatabase>
#include <QFuture>

#include <mutex>

namespace Launcher::Zelm::Styles {

namespace {

std::mutex registrationMutex;
bool begun = false;
QFuture<void> registration; // the registration's task once begun

} // namespace

QStringList Fonts::Families()
{
    return {Stratum2Bold, Stratum2Medium, Stratum2Regular};
}

QString Fonts::ResourcePath(const QString& family)
{
    return QStringLiteral(":/Assets/Fonts/%1.ttf").arg(family);
}

void Fonts::StartRegistration()
{
    std::lock_guard lock(registrationMutex);
    if (begun)
        return;
    begun = true;
    registration = Updater::Core::Common::Tasks::Run([] {
        for (const QString& family : Families()) {
            const int id = QFontDatabase::addApplicationFont(ResourcePath(family));
            if (id < 0 || QFontDatabase::applicationFontFamilies(id) != QStringList{family})
                throw Updater::Core::Common::InvalidOperationException(
                    "Font resource " + ResourcePath(family).toStdString() + " does not hold the family "
                    + family.toStdString());
        }
    });
}

void Fonts::WaitForRegistration() noexcept
{
    QFuture<void> started;
    {
        std::lock_guard lock(registrationMutex);
        started = registration;
    }
    try {
        Updater::Core::Common::Tasks::Await(started);
    } catch (...) {
        // Reported to whoever called Register.
    }
}

void Fonts::Register()
{
    StartRegistration();
    QFuture<void> started;
    {
        std::lock_guard lock(registrationMutex);
        started = registration;
    }
    Updater::Core::Common::Tasks::Await(started);
}

} // namespace Launcher::Zelm::Styles
