#pragma once

#include "Launcher.Zelm/Services/IVersionService.h"

#include <filesystem>
#include <mutex>

namespace Launcher::Zelm::Services::Impl {

// Holds the three settings in memory and mirrors them in "version.dat" in the program folder:
// up to three little-endian signed 32-bit integers (version, launcher language, client language).
// Work runs on the task pool; saves wait for each other and each writes the values current when
// it gets the file, so the file ends with the latest values.
class VersionService final : public IVersionService {
public:
    // The program folder is the folder of the running executable.
    VersionService();
    // The program folder given explicitly (tests, tools).
    explicit VersionService(std::filesystem::path programFolder);

    std::optional<std::int32_t> CurrentVersion() const override;
    std::optional<Enums::Languages> LauncherLanguage() const override;
    void SetLauncherLanguage(std::optional<Enums::Languages> value) override;
    std::optional<Enums::Languages> ClientLanguage() const override;
    void SetClientLanguage(std::optional<Enums::Languages> value) override;

    QFuture<void> InitAsync() override;
    QFuture<void> SaveSettings() override;
    QFuture<void> SaveCurrentVersion(std::int32_t version) override;
    QFuture<void> EnsureClientLanguage() override;

    static constexpr std::int64_t MaxFileSize = 12;

private:
    std::filesystem::path ProgramFolder() const;
    std::filesystem::path SettingsPath() const;
    void Load();
    void Save();
    void CopyClientLanguage();

    std::optional<std::filesystem::path> programFolder_;

    mutable std::mutex stateMutex_;
    std::optional<std::int32_t> currentVersion_;
    std::optional<Enums::Languages> launcherLanguage_;
    std::optional<Enums::Languages> clientLanguage_;

    std::mutex fileMutex_; // one read or write of "version.dat" at a time
};

} // namespace Launcher::Zelm::Services::Impl
