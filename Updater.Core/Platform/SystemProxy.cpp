#include "Updater.Core/Platform/SystemProxy.h"

#include "Updater.Core/Common/AsciiCase.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#ifdef _WIN32
#include "Updater.Core/Platform/Utf8.h"

#include <map>
#include <mutex>

#include <windows.h>
#include <winhttp.h>
#endif

namespace Updater::Core::Platform {

namespace {

using Common::AsciiCase;

bool IsSeparator(char c, std::string_view separators)
{
    return separators.find(c) != std::string_view::npos;
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i], separators)) {
            if (i > start)
                parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "host", "host:port", "[v6]" or "[v6]:port": the host (without brackets) and the port text.
struct HostPort {
    std::string_view Host;
    std::string_view Port;
    bool Bracketed = false;
};

HostPort SplitHostPort(std::string_view authority)
{
    HostPort result;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return {authority, {}, false};
        result.Host = authority.substr(1, close - 1);
        result.Bracketed = true;
        const auto rest = authority.substr(close + 1);
        if (rest.starts_with(':'))
            result.Port = rest.substr(1);
        return result;
    }
    const auto colon = authority.find(':');
    // More than one colon: an IPv6 address without brackets, all host.
    if (colon == std::string_view::npos || authority.find(':', colon + 1) != std::string_view::npos)
        return {authority, {}, false};
    return {authority.substr(0, colon), authority.substr(colon + 1), false};
}

struct Target {
    std::string Scheme;
    std::string Host;
    std::string Port;
};

std::optional<Target> ParseUrl(std::string_view url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    Target target;
    target.Scheme = AsciiCase::ToLower(url.substr(0, schemeEnd));
    std::string_view authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    const HostPort hostPort = SplitHostPort(authority);
    if (hostPort.Host.empty())
        return std::nullopt;
    target.Host = AsciiCase::ToLower(hostPort.Host);
    if (!hostPort.Port.empty())
        target.Port = std::string(hostPort.Port);
    else if (target.Scheme == "https")
        target.Port = "443";
    else if (target.Scheme == "http")
        target.Port = "80";
    return target;
}

bool IsLoopback(const std::string& host)
{
    if (host == "localhost" || host.ends_with(".localhost") || host == "::1")
        return true;
    const auto parts = Split(host, ".");
    return parts.size() == 4 && parts[0] == "127" &&
           std::all_of(parts.begin(), parts.end(), [](std::string_view part) { return AllDigits(part); });
}

// '*' stands for any text, empty included; both sides are lower case.
bool WildcardMatch(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool Bypassed(std::string_view bypassList, const Target& target)
{
    for (std::string_view entry : Split(bypassList, "; \t\r\n,")) {
        std::string pattern = AsciiCase::ToLower(entry);
        if (pattern == "<local>") {
            if (target.Host.find('.') == std::string::npos && target.Host.find(':') == std::string::npos)
                return true;
            continue;
        }
        std::string_view rest = pattern;
        if (const auto schemeEnd = rest.find("://"); schemeEnd != std::string_view::npos) {
            if (rest.substr(0, schemeEnd) != target.Scheme)
                continue;
            rest.remove_prefix(schemeEnd + 3);
        }
        const HostPort hostPort = SplitHostPort(rest);
        if (!hostPort.Port.empty() && hostPort.Port != target.Port)
            continue;
        if (!hostPort.Host.empty() && WildcardMatch(hostPort.Host, target.Host))
            return true;
    }
    return false;
}

// A proxy entry as libcurl takes it: a scheme (http where none is given) and a port (80, or 443
// for an https proxy, where none is given).
std::string ProxyAddress(std::string_view entry)
{
    std::string scheme = "http";
    if (const auto schemeEnd = entry.find("://"); schemeEnd != std::string_view::npos) {
        scheme = AsciiCase::ToLower(entry.substr(0, schemeEnd));
        entry.remove_prefix(schemeEnd + 3);
    }
    entry = entry.substr(0, entry.find('/'));
    const HostPort hostPort = SplitHostPort(entry);
    if (hostPort.Host.empty())
        return {};
    std::string address = scheme + "://";
    address += hostPort.Bracketed ? "[" + std::string(hostPort.Host) + "]" : std::string(hostPort.Host);
    address += ':';
    address += hostPort.Port.empty() ? (scheme == "https" ? "443" : "80") : std::string(hostPort.Port);
    return address;
}

// Choose for a URL already taken apart.
std::string ChooseFor(std::string_view proxyList, std::string_view bypassList, const Target& target)
{
    if (IsLoopback(target.Host) || Bypassed(bypassList, target))
        return {};
    std::string_view forScheme;
    std::string_view forAll;
    for (std::string_view entry : Split(proxyList, "; \t\r\n")) {
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (forAll.empty())
                forAll = entry;
        } else if (forScheme.empty() && AsciiCase::Equals(entry.substr(0, equals), target.Scheme) &&
                   equals + 1 < entry.size()) {
            forScheme = entry.substr(equals + 1);
        }
    }
    const std::string_view chosen = !forScheme.empty() ? forScheme : forAll;
    return chosen.empty() ? std::string() : ProxyAddress(chosen);
}

} // namespace

std::string SystemProxy::Choose(std::string_view proxyList, std::string_view bypassList, std::string_view url)
{
    const std::optional<Target> target = ParseUrl(url);
    return target ? ChooseFor(proxyList, bypassList, *target) : std::string();
}

#ifdef _WIN32

namespace {

std::string FromWide(const wchar_t* text)
{
    return text != nullptr ? Utf8::FromWide(text) : std::string();
}

// The strings WinHTTP hands over, freed with GlobalFree.
struct GlobalText {
    wchar_t* Text = nullptr;
    GlobalText() = default;
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    ~GlobalText()
    {
        if (Text != nullptr)
            GlobalFree(Text);
    }
};

// The automatic configuration's answers per settings and scheme, host and port: a lookup may
// fetch a script or search the network for one, far too slow for every file of an update. Nothing
// means the lookup found no configuration; the fixed settings apply then.
class AutoProxy {
public:
    static AutoProxy& Instance()
    {
        static AutoProxy* const instance = new AutoProxy; // lives to the process's end
        return *instance;
    }

    std::optional<std::string> ForUrl(std::string_view url, const Target& target, bool autoDetect,
                                      const std::wstring& scriptUrl)
    {
        const std::string key = (autoDetect ? "1 " : "0 ") + Utf8::FromWide(scriptUrl) + " " + target.Scheme +
                                "://" + target.Host + ":" + target.Port;
        // One lookup at a time: the requests of an update that start together wait for the first.
        std::lock_guard lock(mutex_);
        if (const auto found = answers_.find(key); found != answers_.end())
            return found->second;
        std::optional<std::string> answer = Look(url, target, autoDetect, scriptUrl);
        if (answers_.size() >= MaxAnswers)
            answers_.clear();
        answers_.emplace(key, answer);
        return answer;
    }

private:
    static constexpr std::size_t MaxAnswers = 256;
    static constexpr int LookupTimeoutMs = 10000;

    std::optional<std::string> Look(std::string_view url, const Target& target, bool autoDetect,
                                    const std::wstring& scriptUrl)
    {
        if (session_ == nullptr) {
            session_ = WinHttpOpen(L"Launcher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
            if (session_ == nullptr)
                return std::nullopt;
            // A script's server that never answers holds every request up no longer than this.
            WinHttpSetTimeouts(session_, LookupTimeoutMs, LookupTimeoutMs, LookupTimeoutMs, LookupTimeoutMs);
        }
        WINHTTP_AUTOPROXY_OPTIONS options{};
        if (autoDetect) {
            options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        if (!scriptUrl.empty()) {
            options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = scriptUrl.c_str();
        }
        options.fAutoLogonIfChallenged = TRUE;
        const std::wstring wideUrl = Utf8::ToWide(url);
        WINHTTP_PROXY_INFO info{};
        if (!WinHttpGetProxyForUrl(session_, wideUrl.c_str(), &options, &info))
            return std::nullopt;
        GlobalText proxy, bypass;
        proxy.Text = info.lpszProxy;
        bypass.Text = info.lpszProxyBypass;
        if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || proxy.Text == nullptr)
            return std::string();
        return ChooseFor(FromWide(proxy.Text), FromWide(bypass.Text), target);
    }

    std::mutex mutex_;
    HINTERNET session_ = nullptr;
    std::map<std::string, std::optional<std::string>> answers_;
};

} // namespace

std::optional<std::string> SystemProxy::ForUrl(std::string_view url)
{
    // Loopback hosts go direct without a look at the settings (nor a search for a configuration).
    const std::optional<Target> target = ParseUrl(url);
    if (!target || IsLoopback(target->Host))
        return std::string();
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return std::nullopt;
    GlobalText scriptUrl, proxy, bypass;
    scriptUrl.Text = config.lpszAutoConfigUrl;
    proxy.Text = config.lpszProxy;
    bypass.Text = config.lpszProxyBypass;
    if (config.fAutoDetect || (scriptUrl.Text != nullptr && *scriptUrl.Text != L'\0')) {
        const std::optional<std::string> answer =
            AutoProxy::Instance().ForUrl(url, *target, config.fAutoDetect != FALSE,
                                         scriptUrl.Text != nullptr ? std::wstring(scriptUrl.Text) : std::wstring());
        if (answer)
            return answer;
    }
    return ChooseFor(FromWide(proxy.Text), FromWide(bypass.Text), *target);
}

#else

std::optional<std::string> SystemProxy::ForUrl(std::string_view)
{
    return std::nullopt;
}

#endif

} // namespace Updater::Core::Platform
