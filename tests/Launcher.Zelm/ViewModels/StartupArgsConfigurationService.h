/*
 * Gives back the startup arguments it was built with and refuses the calls that would need servers
 * or patch data. The three getters that return references hand out empty members, so code may look
 * at them without meeting an exception.
 */
#pragma once

// An IConfigurationService that only knows where the game executable is.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Services/IConfigurationService.h"

namespace LauncherTests {

class StartupArgsConfigurationService final : public Updater::Core::Services::IConfigurationService {
public:
    explicit StartupArgsConfigurationService(Updater::Core::Models::StartupArgs args) : args_(std::move(args)) {}

    // Returned by reference, so the double must outlive any reference a caller keeps. The value
    // stays empty.
    const std::optional<Updater::Core::Models::UpdaterConfiguration>& Configuration() const override { return configuration_; }
    const std::optional<Updater::Core::Models::Versions::VersionsList>& VersionsList() const override { return versions_; }
    const std::map<std::int32_t, Updater::Core::Models::Versions::PatchVersion>& PatchLists() const override
    {
        return patchLists_;
    }
    // Throws from the call itself, so the caller gets no future that would carry the exception.
    QFuture<bool> InitializeAsync(std::optional<std::string>) override { throw NotHere(); }
    std::string GetNextServer(std::int32_t&) override { throw NotHere(); }
    bool CanRange(std::optional<std::string_view>) const override { throw NotHere(); }
    std::vector<Updater::Core::Models::Patches::PatchFile> CreateStartupCheckList() const override { throw NotHere(); }
    std::vector<QRegularExpression> CreateSoftCheckRegexes() const override { throw NotHere(); }
    Updater::Core::Models::StartupArgs GetStartupArgs() const override { return args_; }
    std::optional<std::string> GetUpdaterUrl() override { throw NotHere(); }

private:
    // Builds the exception and leaves the throw to the caller, so the compiler sees that those
    // methods need no return value.
    static Updater::Core::Common::NotSupportedException NotHere()
    {
        return Updater::Core::Common::NotSupportedException("not part of this test double");
    }

    Updater::Core::Models::StartupArgs args_;
    std::optional<Updater::Core::Models::UpdaterConfiguration> configuration_;
    std::optional<Updater::Core::Models::Versions::VersionsList> versions_;
    std::map<std::int32_t, Updater::Core::Models::Versions::PatchVersion> patchLists_;
};

} // namespace LauncherTests
