#pragma once

// A software TPM 2.0 (swtpm) for tests: started on free 127.0.0.1 ports with a fresh state folder,
// stopped with the object. Clients reach it through a relay that records the command code of
// every TPM command sent, so a test can check which commands went to the TPM.
//
//   SwtpmServer tpm;
//   TpmSettings::Current().Tcti = tpm.Tcti();
//   ... tpm.CommandCount(TPM2_CC_FlushContext) ...

#include "Support/TcpRelay.h"
#include "Support/TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

class SwtpmServer {
public:
    // std::runtime_error when swtpm cannot be started.
    SwtpmServer();
    ~SwtpmServer();
    SwtpmServer(const SwtpmServer&) = delete;
    SwtpmServer& operator=(const SwtpmServer&) = delete;

    // TCTI configuration through the recording relay: "swtpm:host=127.0.0.1,port=N".
    std::string Tcti() const;

    // Command codes seen so far, in order.
    std::vector<std::uint32_t> Commands() const;
    int CommandCount(std::uint32_t commandCode) const;
    void ClearCommands();

private:
    void Start();
    void Stop() noexcept;
    void Record(std::uint32_t commandCode);

    TempDir state_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;             // swtpm's command port; its control port is the next one
    std::unique_ptr<TcpRelay> commandRelay_;
    std::unique_ptr<TcpRelay> controlRelay_;
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> commands_;
};

} // namespace TestSupport
