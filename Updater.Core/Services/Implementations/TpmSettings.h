#pragma once

#include <string>

namespace Updater::Core::Services::Implementations {

// How the TPM secure store reaches the TPM. Process-wide; set it before the first store is made.
struct TpmSettings {
    // tpm2-tss TCTI configuration: "tbs" on Windows; on Linux, for example, "device:/dev/tpmrm0"
    // or "swtpm:host=127.0.0.1,port=2321". The default is the build setting UPDATER_TPM_TCTI.
    std::string Tcti;

    static TpmSettings& Current();
};

} // namespace Updater::Core::Services::Implementations
