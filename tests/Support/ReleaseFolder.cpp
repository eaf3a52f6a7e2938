/*
 * Lays out a release as plain files that a static server can publish. Write goes through the
 * served paths, skips those that must be folders, checks that the rest stay below the target
 * folder, and finally writes the configuration.
 */
#include "Support/ReleaseFolder.h"

#include <fstream>
#include <stdexcept>

namespace TestSupport {

namespace {

// Creates missing parent folders and replaces an existing file.
void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("ReleaseFolder: cannot write " + path.string());
}

} // namespace

void ReleaseFolder::Write(const TestRelease& release, const std::filesystem::path& folder,
                          const std::vector<std::string>& fileServers)
{
    const auto base = folder.lexically_normal();
    const auto served = release.ServedFiles();
    for (const auto& [path, bytes] : served) {
        // A chunked file's pieces live below its download's URL, which a folder on disk cannot
        // also be as a file; only the pieces are ever requested.
        const auto below = served.lower_bound(path + "/");
        // The first key not below "a.bin/" starts with it exactly when pieces such as "a.bin/0"
        // exist.
        if (below != served.end() && below->first.starts_with(path + "/"))
            continue;
        const auto target = (base / path).lexically_normal();
        // With base "/srv/pub", path "../x" gives "/srv/x", whose relative form "../x" starts with
        // ".." and is refused. The relative form is empty when only one of the two paths is
        // absolute.
        if (target.lexically_relative(base).empty() || *target.lexically_relative(base).begin() == "..")
            throw std::runtime_error("ReleaseFolder: served path outside the folder: " + path);
        WriteFile(target, *bytes);
    }
    WriteConfig(release, folder, fileServers);
}

void ReleaseFolder::WriteConfig(const TestRelease& release, const std::filesystem::path& folder,
                                const std::vector<std::string>& fileServers)
{
    WriteFile(folder / "config.json", release.ConfigJson(fileServers).dump());
}

} // namespace TestSupport
