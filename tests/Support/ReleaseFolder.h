#pragma once

// Writes a TestRelease onto disk as the folder a static file server (NginxServer) publishes:
// every served file below the folder (of a chunked file only its pieces), and config.json naming
// the given file servers.

#include "Support/TestRelease.h"

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

class ReleaseFolder {
public:
    static void Write(const TestRelease& release, const std::filesystem::path& folder,
                      const std::vector<std::string>& fileServers);
    // Only config.json, for servers whose address is known after the files are in place.
    static void WriteConfig(const TestRelease& release, const std::filesystem::path& folder,
                            const std::vector<std::string>& fileServers);
};

} // namespace TestSupport
