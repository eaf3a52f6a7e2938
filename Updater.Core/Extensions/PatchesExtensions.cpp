/*
 * Folds several versions' patch lists into one list that holds each distinct path once.
 * CreatePatchList walks the version map in key order, so newer entries overwrite older ones, and
 * then sorts the survivors for display order in the user's locale. The sort works on precomputed
 * keys and indices, and the entries are moved into the result only once the order is settled.
 */
#include "Updater.Core/Extensions/PatchesExtensions.h"

#include "Updater.Core/Common/Exceptions.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace Updater::Core::Extensions {

using Models::Patches::PatchFile;
using Models::Versions::PatchVersion;

namespace {

// The user's locale; under the C/POSIX locale collation would be byte-wise, so English stands in
// there, which collates like the invariant culture.
QLocale CollationLocale()
{
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English) : system;
}

} // namespace

std::vector<PatchFile> PatchesExtensions::CreatePatchList(const std::map<std::int32_t, PatchVersion>& patchLists,
                                                          std::optional<std::int32_t> fromVersion)
{
    std::vector<PatchFile> files;
    std::unordered_map<std::string, std::size_t> indexByPath;

    // upper_bound excludes fromVersion itself: with lists 3, 5 and 7 and fromVersion 5, the walk
    // starts at 7.
    for (auto it = fromVersion ? patchLists.upper_bound(*fromVersion) : patchLists.begin();
         it != patchLists.end(); ++it) {
        const auto& [versionId, patchList] = *it;
        if (!patchList.Files)
            throw Common::InvalidOperationException("The patch list of version " + std::to_string(versionId) +
                                                    " has no file list.");
        for (const PatchFile& file : *patchList.Files) {
            if (!file.Path)
                throw Common::InvalidOperationException("A file of the patch list of version " +
                                                        std::to_string(versionId) + " has no path.");
            // The map remembers each path's slot in files. If list 1 holds a and b and list 2
            // holds b, the second b finds slot 1 and overwrites it there. Paths are compared byte
            // for byte, so A.txt and a.txt stay separate.
            const auto [slot, added] = indexByPath.try_emplace(*file.Path, files.size());
            if (added)
                files.push_back(file);
            else
                files[slot->second] = file;
        }
    }

    QCollator collator(CollationLocale());
    collator.setCaseSensitivity(Qt::CaseSensitive);

    struct Keyed {
        QCollatorSortKey key;
        std::size_t index;
    };
    // Each sort key is built once rather than at every comparison, and sorting indices leaves
    // files untouched while the comparator still reads paths from it.
    std::vector<Keyed> keyed;
    keyed.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        keyed.push_back({collator.sortKey(QString::fromStdString(*files[i].Path)), i});

    // Paths that the collation ranks equal but that differ stay two entries, in byte order.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        if (order != 0)
            return order < 0;
        return *files[a.index].Path < *files[b.index].Path;
    });

    std::vector<PatchFile> result;
    result.reserve(files.size());
    for (const Keyed& k : keyed)
        result.push_back(std::move(files[k.index]));
    return result;
}

} // namespace Updater::Core::Extensions
