/*
 * Supplies the one shared settings object, filled from the build's TCTI string.
 */
#include "Updater.Core/Services/Implementations/TpmSettings.h"

#ifndef UPDATER_TPM_TCTI
#error "UPDATER_TPM_TCTI must be defined by the build"
#endif

namespace Updater::Core::Services::Implementations {

TpmSettings& TpmSettings::Current()
{
    // Built once, on the first call, even when threads race.
    static TpmSettings settings{UPDATER_TPM_TCTI};
    return settings;
}

} // namespace Updater::Core::Services::Implementations
