/*
 * Checks how a proxy is picked from a proxy list, a bypass list and a URL, using a table of plain
 * strings, so the choice is tested without touching the system's settings. Choose answers with a
 * proxy URL, or with an empty string when the request should go direct. Apart from the table, one
 * test asks for the real setting on systems other than Windows, where no answer is expected.
 */
#include "Updater.Core/Platform/SystemProxy.h"

#include <gtest/gtest.h>

using Updater::Core::Platform::SystemProxy;

// The rows build on each other: first the list alone, then the bypass list, then how the host is
// found in the URL, and last the hosts that go direct whatever the lists say. A change to the
// parsing should keep the near misses, such as 127.example.com, which begins like a loopback
// address but is a name and goes through the proxy.
TEST(SystemProxyTests, TheSettingsAndTheUrlChooseTheProxy)
{
    const struct {
        // Entries are separated by semicolons or spaces, and one without a scheme serves any URL
        // that has no entry of its own. "https=;proxy.corp:8080" shows that an empty entry counts
        // as none, so an https URL falls back to proxy.corp:8080. A bare "proxy.corp" gets port
        // 80.
        const char* proxyList;
        const char* bypassList;
        const char* url;
        const char* proxy;
    } cases[] = {
        // One proxy for every scheme; a port is added where none is given.
        {"proxy.corp:8080", "", "https://cdn.example.com/patches/config.json", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "", "http://cdn.example.com/", "http://proxy.corp:8080"},
        {"proxy.corp", "", "https://cdn.example.com/", "http://proxy.corp:80"},
        {"  proxy.corp:8080  ", "", "https://cdn.example.com/", "http://proxy.corp:8080"},
        {"http://proxy.corp:3128", "", "https://cdn.example.com/", "http://proxy.corp:3128"},
        {"10.0.0.1:3128", "", "https://cdn.example.com/", "http://10.0.0.1:3128"},
        {"[fd00::1]:3128", "", "https://cdn.example.com/", "http://[fd00::1]:3128"},
        // Entries per scheme: the URL's scheme picks one, a scheme without one goes direct.
        {"http=web.corp:80;https=tls.corp:443", "", "https://cdn.example.com/", "http://tls.corp:443"},
        {"http=web.corp:80;https=tls.corp:443", "", "http://cdn.example.com/", "http://web.corp:80"},
        {"HTTPS=tls.corp:443", "", "HTTPS://cdn.example.com/", "http://tls.corp:443"},
        {"http=web.corp:80", "", "https://cdn.example.com/", ""},
        {"ftp=ftp.corp:21 https=tls.corp:8443", "", "https://cdn.example.com/", "http://tls.corp:8443"},
        {"https=;proxy.corp:8080", "", "https://cdn.example.com/", "http://proxy.corp:8080"},
        {"http=web.corp:80;proxy.corp:8080", "", "https://cdn.example.com/", "http://proxy.corp:8080"},
        // No proxy at all.
        {"", "", "https://cdn.example.com/", ""},
        {";  ;", "", "https://cdn.example.com/", ""},
        // The bypass list: exact names, wildcards, "<local>", schemes and ports, any case.
        {"proxy.corp:8080", "cdn.example.com", "https://cdn.example.com/", ""},
        {"proxy.corp:8080", "CDN.Example.com", "https://cdn.EXAMPLE.com/", ""},
        {"proxy.corp:8080", "other.example.com", "https://cdn.example.com/", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "*.example.com", "https://cdn.example.com/", ""},
        {"proxy.corp:8080", "*.example.com", "https://example.com/", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "cdn.*.com;*.corp", "https://cdn.example.com/", ""},
        {"proxy.corp:8080", "10.*", "http://10.1.2.3:8080/", ""},
        {"proxy.corp:8080", "10.*", "http://110.1.2.3/", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "*", "https://cdn.example.com/", ""},
        {"proxy.corp:8080", "intranet; cdn.example.com", "https://cdn.example.com/", ""},
        {"proxy.corp:8080", "intranet,cdn.example.com", "https://cdn.example.com/", ""},
        {"proxy.corp:8080", "<local>", "http://fileserver/patches/", ""},
        {"proxy.corp:8080", "<local>", "https://cdn.example.com/", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "<LOCAL>", "http://fileserver:8080/", ""},
        {"proxy.corp:8080", "<local>", "http://[fd00::5]/", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "https://cdn.example.com", "https://cdn.example.com/", ""},
        {"proxy.corp:8080", "https://cdn.example.com", "http://cdn.example.com/", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "cdn.example.com:8443", "https://cdn.example.com:8443/", ""},
        {"proxy.corp:8080", "cdn.example.com:8443", "https://cdn.example.com/", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "cdn.example.com:443", "https://cdn.example.com/", ""},
        {"proxy.corp:8080", "[fd00::5]", "http://[fd00::5]:8080/", ""},
        // The host is the URL's, not its user name's or its path's.
        {"proxy.corp:8080", "cdn.example.com", "https://cdn.example.com@other.example.com/", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "other.example.com", "https://user:pw@other.example.com/x", ""},
        {"proxy.corp:8080", "cdn.example.com", "https://other.example.com/cdn.example.com", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "cdn.example.com", "https://cdn.example.com?x=1", ""},
        // Loopback hosts never go through the proxy; neither does a URL without a host.
        {"proxy.corp:8080", "", "http://127.0.0.1:18480/patches/config.json", ""},
        {"proxy.corp:8080", "", "http://127.1.2.3/", ""},
        {"proxy.corp:8080", "", "http://localhost:8080/", ""},
        {"proxy.corp:8080", "", "http://[::1]:8080/", ""},
        {"proxy.corp:8080", "", "http://127.example.com/", "http://proxy.corp:8080"},
        {"proxy.corp:8080", "", "cdn.example.com/config.json", ""},
        {"proxy.corp:8080", "", "https:///config.json", ""},
        {"proxy.corp:8080", "", "", ""},
    };
    // The message prints all three inputs, since the rows have no names by which a failing one
    // could be found.
    for (const auto& c : cases)
        EXPECT_EQ(SystemProxy::Choose(c.proxyList, c.bypassList, c.url), c.proxy)
            << "proxy '" << c.proxyList << "', bypass '" << c.bypassList << "', url '" << c.url << "'";
}

#ifndef _WIN32
TEST(SystemProxyTests, WithoutSystemSettingsLibcurlKeepsItsEnvironmentVariables)
{
    // No value is a different answer from the empty string: empty would decide for a direct
    // connection, while nullopt leaves the choice to libcurl, which reads variables such as
    // https_proxy itself.
    EXPECT_EQ(SystemProxy::ForUrl("https://cdn.example.com/patches/config.json"), std::nullopt);
}
#endif
