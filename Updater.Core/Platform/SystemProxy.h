#pragma once

// The proxy a request goes through by the system's settings.
// Windows: the current user's Internet settings as WinHTTP reads them
// (WinHttpGetIEProxyConfigForCurrentUser): the automatic configuration where one is set (detected,
// or a script's address; WinHttpGetProxyForUrl, its answer kept per scheme, host and port), else
// or where it finds nothing the fixed proxy with its bypass list; loopback hosts go direct.
// Elsewhere (stand-in): no answer, so libcurl keeps reading its *_proxy environment variables.

#include <optional>
#include <string>
#include <string_view>

namespace Updater::Core::Platform {

class SystemProxy {
public:
    SystemProxy() = delete;

    // The proxy for a request of url as libcurl takes it ("http://host:port"), "" for a direct
    // connection, or nothing where the system has no settings to read.
    static std::optional<std::string> ForUrl(std::string_view url);

    // The proxy that a proxy list and a bypass list in the Internet settings' syntax give url:
    // proxyList is "host:port" for every scheme or entries "scheme=host:port" separated by ';' or
    // white space (the entry of the URL's scheme, else the first without a scheme, else none);
    // bypassList holds host patterns separated by ';', ',' or white space, with '*' for any text,
    // an optional "scheme://" and ":port", and "<local>" for host names without a dot. A proxy
    // without a port gets 80, as the system gives it. "" means a direct connection: no proxy for
    // the scheme, a host the bypass list names, a loopback host, or a URL without a host.
    static std::string Choose(std::string_view proxyList, std::string_view bypassList, std::string_view url);
};

} // namespace Updater::Core::Platform
