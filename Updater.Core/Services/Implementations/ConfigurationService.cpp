#include "Updater.Core/Services/Implementations/ConfigurationService.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/CoreSerializerContext.h"
#include "Updater.Core/Extensions/FlurlExtensions.h"
#include "Updater.Core/Extensions/PatchesExtensions.h"
#include "Updater.Core/Extensions/PathGuard.h"
#include "Updater.Core/Extensions/StringsExtensions.h"
#include "Updater.Core/Http/FlurlRequest.h"
#include "Updater.Core/Logging/Log.h"

#include <QString>

#include <algorithm>
#include <filesystem>

namespace Updater::Core::Services::Implementations {

using Common::ArgumentException;
using Common::ArgumentNullException;
using Common::ArgumentOutOfRangeException;
using Common::FlurlHttpException;
using Common::InvalidOperationException;
using Common::Tasks;
using Extensions::FlurlExtensions;
using Http::FlurlRequest;
using Logging::Log;
using Models::StartupArgs;
using Models::UpdaterConfiguration;
using Models::Patches::PatchFile;
using Models::Versions::PatchVersion;

namespace {

using Extensions::StringsExtensions;

std::string Trim(std::string_view text)
{
    return StringsExtensions::Trim(text);
}

bool IsBlank(std::string_view text)
{
    return StringsExtensions::IsWhiteSpace(text);
}

bool IsNoneOrBlank(const std::optional<std::string_view>& text)
{
    return !text || IsBlank(*text);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// The first element of a comma-separated header value.
std::string FirstHeaderValue(std::string_view value)
{
    // Without a comma, find gives npos and substr keeps the whole text; "bytes, none" gives
    // "bytes".
    return Trim(value.substr(0, value.find(',')));
}

// A request bound to the core documents' metadata.
FlurlRequest JsonRequest(std::string url)
{
    FlurlRequest request(std::move(url));
    FlurlExtensions::WithSerializerContext(request, CoreSerializerContext::Default());
    return request;
}

const std::string& RequireText(const std::optional<std::string>& value, const char* name)
{
    if (!value)
        throw InvalidOperationException(std::string("The configuration has no ") + name + ".");
    return *value;
}

std::string FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

const char NoServers[] = "No servers available";

} // namespace

QFuture<bool> ConfigurationService::InitializeAsync(std::optional<std::string> configUrl)
{
    if (!configUrl)
        throw ArgumentNullException("configUrl");
    // Copied before the next line moves the string out of the argument; the other way round,
    // ConfigUrl() would return moved-from text.
    configUrl_ = configUrl;
    return Tasks::Run([this, url = std::move(*configUrl)] { return Initialize(url); });
}

// Turns failures into false: an exception from the download or from a step below is logged in the
// catch and goes no further.
bool ConfigurationService::Initialize(const std::string& configUrl)
{
    try {
        std::optional<UpdaterConfiguration> configuration =
            FlurlExtensions::GetJson<UpdaterConfiguration>(JsonRequest(Trim(configUrl)));
        if (!configuration)
            return false;
        // Stored before the steps run, since they read it through RequireConfiguration. A null
        // document has already returned above, so it leaves an earlier configuration in place.
        configuration_ = std::move(configuration);

        CheckPatchServersCore();
        bool ok = DownloadVersionListCore();
        if (ok)
            ok = DownloadPatchListsCore();
        if (ok)
            return true;
        Log::Error("Failed to load patch lists or download patch list");
        return false;
    } catch (...) {
        Log::Error(std::current_exception(), "Failed to fetch configuration from {ConfigUrl}", configUrl);
        return false;
    }
}

QFuture<void> ConfigurationService::CheckPatchServers()
{
    return Tasks::Run([this] { CheckPatchServersCore(); });
}

QFuture<bool> ConfigurationService::DownloadVersionList()
{
    return Tasks::Run([this] { return DownloadVersionListCore(); });
}

QFuture<bool> ConfigurationService::DownloadPatchLists()
{
    return Tasks::Run([this] { return DownloadPatchListsCore(); });
}

void ConfigurationService::CheckPatchServersCore()
{
    const UpdaterConfiguration& configuration = RequireConfiguration();
    if (!configuration.FileServers)
        throw InvalidOperationException("The configuration has no file servers.");
    for (const std::string& server : *configuration.FileServers) {
        // The URL uses the trimmed server, while SetCanRange gets the entry as written, because
        // GetNextServer hands out the entry as written and CanRange must find the same key.
        const FlurlRequest request(FlurlExtensions::AppendPathSegment(
            Trim(server), RequireText(configuration.VersionsListUrl, "versions list URL")));
        const Http::FlurlResponse response = request.Head();
        // A reply without the header adds no entry, which CanRange reads as false; "none" stores
        // false, and "bytes" in upper or lower case stores true.
        if (const std::optional<std::string> acceptRanges = response.GetHeader("Accept-Ranges"))
            SetCanRange(server, EqualsIgnoringCase(FirstHeaderValue(*acceptRanges), "bytes"));
    }
}

bool ConfigurationService::DownloadVersionListCore()
{
    const UpdaterConfiguration& configuration = RequireConfiguration();
    if (!configuration.FileServers)
        throw InvalidOperationException("The configuration has no file servers.");
    const std::vector<std::string> servers = *configuration.FileServers;
    // Tries the servers in listed order, apart from the rotation and the broken marks, and stops
    // at the first list that is not null. A failure is logged and the next server is tried; since
    // the versions list URL is required inside the try, a missing one also ends as false.
    for (const std::string& server : servers) {
        try {
            std::optional<Models::Versions::VersionsList> list =
                FlurlExtensions::GetJson<Models::Versions::VersionsList>(JsonRequest(FlurlExtensions::AppendPathSegment(
                    Trim(server), RequireText(configuration.VersionsListUrl, "versions list URL"))));
            if (list) {
                versionsList_ = std::move(list);
                return true;
            }
        } catch (...) {
            Log::Error(std::current_exception(), "Failed to download patch list");
        }
    }
    return false;
}

bool ConfigurationService::DownloadPatchListsCore()
{
    // Cleared first, so after a failure the map holds only the lists fetched by this call,
    // possibly none.
    patchLists_.clear();
    if (!versionsList_)
        throw InvalidOperationException("The versions list is not loaded.");
    if (!versionsList_->Versions)
        throw InvalidOperationException("The versions list has no versions.");

    for (const Models::Versions::PatchVersionInfo& version : *versionsList_->Versions) {
        // Retries one version until a server delivers it. Every continue has just marked another
        // server as broken, and GetNextServer does not return marked ones, so three usable servers
        // allow at most three attempts before it throws. That throw is outside the try below and
        // ends the whole download. The marks stay for the versions that follow.
        for (;;) {
            std::int32_t index = 0;
            const std::string server = GetNextServer(index);

            std::optional<PatchVersion> patchList;
            try {
                const std::string url = FlurlExtensions::AppendPathSegment(
                    FlurlExtensions::AppendPathSegment(Trim(server), std::to_string(version.VersionId)), "patch.json");
                patchList = FlurlExtensions::GetJson<PatchVersion>(JsonRequest(url));
            } catch (const FlurlHttpException&) {
                Log::Warning(std::current_exception(), "Failed to fetch patch list for version {VersionId} from {ServerUrl}",
                             version.VersionId, server);
                SetBrokenServer(index);
                continue;
            } catch (...) {
                Log::Warning(std::current_exception(), "Failed to fetch patch list for version {VersionId} from {ServerUrl}",
                             version.VersionId, server);
                // Other exceptions are not blamed on the server: no mark, no retry, and the step
                // ends as false.
                return false;
            }

            if (!patchList) {
                Log::Warning("Patch version {VersionId} from {ServerUrl} returned null", version.VersionId, server);
                SetBrokenServer(index);
                continue;
            }

            // The map key is the id inside the document. It is read before the move, and when two
            // documents carry the same id the later one replaces the earlier.
            const std::int32_t versionId = patchList->VersionId;
            patchLists_.insert_or_assign(versionId, std::move(*patchList));
            break;
        }
    }
    return true;
}

const UpdaterConfiguration& ConfigurationService::RequireConfiguration() const
{
    if (!configuration_)
        throw InvalidOperationException("The configuration is not loaded.");
    return *configuration_;
}

std::size_t ConfigurationService::ServerCount() const
{
    const UpdaterConfiguration& configuration = RequireConfiguration();
    return configuration.FileServers ? configuration.FileServers->size() : 0;
}

std::string ConfigurationService::GetNextServer(std::int32_t& index)
{
    const std::size_t n = ServerCount();
    // brokenServers_ holds distinct, valid indices (SetBrokenServer sees to that), so its size
    // reaching n means that no server is left. The zero check also guards the modulo below.
    if (n == 0 || brokenServers_.size() >= n)
        throw InvalidOperationException(NoServers);

    for (;;) {
        // Unsigned, so that a counter that wrapped around still gives a valid index.
        const auto value = static_cast<std::uint32_t>(++serverCounter_);
        // The increment comes before the modulo, so three servers are taken in the order 1, 2, 0,
        // and with server 2 broken in the order 1, 0, 1. After 2147483647 the counter is
        // -2147483648, read as 2147483648, which gives index 2.
        const auto candidate = static_cast<std::int32_t>(value % n);
        if (std::find(brokenServers_.begin(), brokenServers_.end(), candidate) == brokenServers_.end()) {
            index = candidate;
            return (*configuration_->FileServers)[static_cast<std::size_t>(candidate)];
        }
        if (brokenServers_.size() >= n)
            throw InvalidOperationException(NoServers);
    }
}

void ConfigurationService::SetBrokenServer(std::int32_t serverIdx)
{
    const std::size_t n = ServerCount();
    if (serverIdx < 0 || static_cast<std::size_t>(serverIdx) >= n)
        throw ArgumentOutOfRangeException("serverIdx", "Server index is out of range.");
    // A second entry for the same index would make the list reach the server count while a usable
    // server remains.
    if (std::find(brokenServers_.begin(), brokenServers_.end(), serverIdx) != brokenServers_.end())
        return;
    brokenServers_.push_back(serverIdx);
    Log::Warning("Server {ServerUrl} is marked as broken", (*configuration_->FileServers)[static_cast<std::size_t>(serverIdx)]);
}

void ConfigurationService::SetCanRange(std::optional<std::string_view> serverUrl, bool canRange)
{
    if (IsNoneOrBlank(serverUrl))
        throw ArgumentException("Server URL cannot be null or empty.", "serverUrl");
    const auto found = rangeSupport_.find(*serverUrl);
    if (found != rangeSupport_.end())
        found->second = canRange;
    else
        rangeSupport_.emplace(std::string(*serverUrl), canRange);
}

bool ConfigurationService::CanRange(std::optional<std::string_view> serverUrl) const
{
    if (IsNoneOrBlank(serverUrl))
        throw ArgumentException("Server URL cannot be null or empty.", "serverUrl");
    const auto found = rangeSupport_.find(*serverUrl);
    return found != rangeSupport_.end() && found->second;
}

namespace {

std::vector<QRegularExpression> ToRegexes(const std::optional<std::vector<std::string>>& patterns)
{
    std::vector<QRegularExpression> regexes;
    if (patterns) {
        regexes.reserve(patterns->size());
        for (const std::string& pattern : *patterns)
            regexes.push_back(Extensions::StringsExtensions::ToRegex(pattern));
    }
    return regexes;
}

} // namespace

std::vector<QRegularExpression> ConfigurationService::CreateHardCheckRegexes() const
{
    return ToRegexes(RequireConfiguration().HardCheck);
}

std::vector<QRegularExpression> ConfigurationService::CreateSoftCheckRegexes() const
{
    return ToRegexes(RequireConfiguration().SoftCheck);
}

std::vector<PatchFile> ConfigurationService::CreateStartupCheckList() const
{
    // Without HardCheck patterns there is nothing to match, so the result is empty, not the full
    // list.
    const std::vector<QRegularExpression> regexes = CreateHardCheckRegexes();
    std::vector<PatchFile> files = Extensions::PatchesExtensions::CreatePatchList(patchLists_, std::nullopt);

    std::vector<PatchFile> selected;
    for (PatchFile& file : files) {
        const QString path = QString::fromStdString(*file.Path);
        // hasMatch accepts a match anywhere in the path unless the pattern is anchored. One match
        // is enough, so a file that fits several patterns is added once; the files can be moved
        // from because the list is local.
        if (std::any_of(regexes.begin(), regexes.end(),
                        [&](const QRegularExpression& regex) { return regex.match(path).hasMatch(); }))
            selected.push_back(std::move(file));
    }
    return selected;
}

StartupArgs ConfigurationService::GetStartupArgs() const
{
    const UpdaterConfiguration& configuration = RequireConfiguration();
    StartupArgs args;
    args.Arguments = configuration.ExeArgs;
    if (configuration.ExePath) {
        const std::string& exePath = *configuration.ExePath;
        // Relative to the client folder, and staying inside it.
        if (!Extensions::PathGuard::IsSafeRelativePath(exePath))
            throw InvalidOperationException("The game path '" + exePath + "' is not a safe relative path.");
        // "\\" and "/" both separate folders, as on Windows.
        const std::filesystem::path path = Extensions::PathGuard::ToLocalPath(exePath);
        args.Directory = FromPath(path.parent_path());
        args.FileName = FromPath(path.filename());
    }
    return args;
}

std::optional<std::string> ConfigurationService::GetUpdaterUrl()
{
    const UpdaterConfiguration& configuration = RequireConfiguration();
    // Tested before a server is taken, so a blank URL neither moves the rotation nor throws when
    // all servers are broken.
    if (!configuration.UpdaterUrl || IsBlank(*configuration.UpdaterUrl))
        return std::nullopt;
    std::int32_t index = 0;
    const std::string server = GetNextServer(index);
    return FlurlExtensions::AppendPathSegment(Trim(server), *configuration.UpdaterUrl);
}

} // namespace Updater::Core::Services::Implementations
