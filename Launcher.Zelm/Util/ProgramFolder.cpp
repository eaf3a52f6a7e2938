/*
 * Turns the application folder that Qt reports into an absolute path; needs a live
 * QCoreApplication.
 */
#include "Launcher.Zelm/Util/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Launcher::Zelm::Util {

std::filesystem::path ProgramFolder::Path()
{
    return QFileInfo(QCoreApplication::applicationDirPath()).filesystemAbsoluteFilePath();
}

} // namespace Launcher::Zelm::Util
