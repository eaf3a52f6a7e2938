#pragma once

// One entry of the versions list.

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>

namespace Updater::Core::Models::Versions {

struct PatchVersionInfo {
    std::optional<std::string> Version;
    std::int32_t VersionId = 0;
    QDateTime Date = ZeroDate();
    std::int32_t FilesCount = 0;

    // 0001-01-01T00:00:00Z, the date of a record that was not given one.
    static QDateTime ZeroDate() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }

    friend bool operator==(const PatchVersionInfo&, const PatchVersionInfo&) = default;
};

} // namespace Updater::Core::Models::Versions
