#include "Updater.Core/Extensions/PatchesExtensions.h"

#include "Updater.Core/Common/Exceptions.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Updater::Core::Extensions {

using Models::Patches::PatchFile;
using Models::Versions::PatchVersion;

namespace {

// The user's locale (the process's default locale, which is the system's unless the process sets
// another); under the C/POSIX locale collation would be byte-wise, so English stands in there,
// which collates like the invariant culture.
QLocale CollationLocale()
{
    const QLocale current;
    return current.language() == QLocale::C ? QLocale(QLocale::English) : current;
}

} // namespace

std::vector<PatchFile> PatchesExtensions::CreatePatchList(const std::map<std::int32_t, PatchVersion>& patchLists,
                                                          std::optional<std::int32_t> fromVersion)
{
    // The newest entry of each path, pointed to in the stored lists: only the result is a copy.
    std::vector<const PatchFile*> files;
    std::unordered_map<std::string_view, std::size_t> indexByPath;

    for (auto it = fromVersion ? patchLists.upper_bound(*fromVersion) : patchLists.begin();
         it != patchLists.end(); ++it) {
        const auto& [versionId, patchList] = *it;
        if (!patchList.Files)
            throw Common::InvalidOperationException("The patch list of version " + std::to_string(versionId) +
                                                    " has no file list.");
        indexByPath.reserve(indexByPath.size() + patchList.Files->size());
        for (const PatchFile& file : *patchList.Files) {
            if (!file.Path)
                throw Common::InvalidOperationException("A file of the patch list of version " +
                                                        std::to_string(versionId) + " has no path.");
            const auto [slot, added] = indexByPath.try_emplace(*file.Path, files.size());
            if (added)
                files.push_back(&file);
            else
                files[slot->second] = &file;
        }
    }
    indexByPath = {};

    QCollator collator(CollationLocale());
    collator.setCaseSensitivity(Qt::CaseSensitive);

    struct Keyed {
        QCollatorSortKey key;
        const PatchFile* file;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(files.size());
    for (const PatchFile* file : files)
        keyed.push_back({collator.sortKey(QString::fromStdString(*file->Path)), file});
    files = {};

    // Paths that the collation ranks equal but that differ stay two entries, in byte order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        if (order != 0)
            return order < 0;
        return *a.file->Path < *b.file->Path;
    });

    // The sort keys go before the copies are made, so that the copies can take their place.
    files.reserve(keyed.size());
    for (const Keyed& k : keyed)
        files.push_back(k.file);
    keyed = {};

    std::vector<PatchFile> result;
    result.reserve(files.size());
    for (const PatchFile* file : files)
        result.push_back(*file);
    return result;
}

} // namespace Updater::Core::Extensions
