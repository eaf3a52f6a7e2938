#pragma once

// Client version and language settings kept in "version.dat" in the program folder.

#include "Launcher.Zelm/Enums/Languages.h"

#include <QFuture>

#include <cstdint>
#include <optional>

namespace Launcher::Zelm::Services {

class IVersionService {
public:
    virtual ~IVersionService() = default;

    // Version of the installed game client; no value reads as version 0.
    virtual std::optional<std::int32_t> CurrentVersion() const = 0;
    // Language of the navigation column's language button; no value reads as Ru.
    virtual std::optional<Enums::Languages> LauncherLanguage() const = 0;
    virtual void SetLauncherLanguage(std::optional<Enums::Languages> value) = 0;
    // Language of the game client; no value reads as Ru.
    virtual std::optional<Enums::Languages> ClientLanguage() const = 0;
    virtual void SetClientLanguage(std::optional<Enums::Languages> value) = 0;

    // Loads "version.dat" into the three values.
    virtual QFuture<void> InitAsync() = 0;
    // Writes the three values to "version.dat" (always 12 bytes).
    virtual QFuture<void> SaveSettings() = 0;
    // Sets CurrentVersion and saves.
    virtual QFuture<void> SaveCurrentVersion(std::int32_t version) = 0;
    // Copies the language file of ClientLanguage to where the game client reads it.
    virtual QFuture<void> EnsureClientLanguage() = 0;
};

} // namespace Launcher::Zelm::Services
