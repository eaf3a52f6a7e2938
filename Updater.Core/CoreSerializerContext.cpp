/*
 * Fills a serializer context with the metadata of the update documents and hands out one shared
 * copy of it. The constructor registers plain values first, then the object types with their
 * members, some followed by a vector of the same type. Each member entry ties a C++ field to its
 * name in the document and says whether it is required. Default gives its callers a pointer to
 * const, so they share one instance that is filled during construction.
 */
#include "Updater.Core/CoreSerializerContext.h"

#include "Updater.Core/Models/Patches/FileChunk.h"
#include "Updater.Core/Models/Patches/PatchFile.h"
#include "Updater.Core/Models/UpdaterConfiguration.h"
#include "Updater.Core/Models/Versions/PatchVersion.h"
#include "Updater.Core/Models/Versions/PatchVersionInfo.h"
#include "Updater.Core/Models/Versions/VersionsList.h"

namespace Updater::Core {

using Models::UpdaterConfiguration;
using Models::Patches::FileChunk;
using Models::Patches::PatchFile;
using Models::Versions::PatchVersion;
using Models::Versions::PatchVersionInfo;
using Models::Versions::VersionsList;

namespace {
// Names for the bare bool that ends each Member call, so that the tables below can be read without
// looking up its meaning.
constexpr bool Required = true;
constexpr bool Optional = false;
} // namespace

CoreSerializerContext::CoreSerializerContext()
{
    Add<std::string>();
    Add<std::int32_t>();
    // To the template the optional integer is a different type from std::int32_t, so it gets an
    // entry of its own.
    Add<std::optional<std::int32_t>>();
    Add<std::int64_t>();
    Add<QDateTime>();
    Add<std::vector<std::string>>();

    // The quoted name is given apart from the field pointer: renaming a C++ field leaves the
    // document format alone, while changing the string changes the format.
    Add<FileChunk>("FileChunk", {
        Member<FileChunk>(&FileChunk::Id, "Id", Required),
        Member<FileChunk>(&FileChunk::Hash, "Hash", Required),
        Member<FileChunk>(&FileChunk::Size, "Size", Required),
    });
    Add<std::vector<FileChunk>>();

    // Chunked is computed and not part of the document.
    Add<PatchFile>("PatchFile", {
        Member<PatchFile>(&PatchFile::Path, "Path", Required),
        Member<PatchFile>(&PatchFile::DownloadUrl, "DownloadUrl", Required),
        Member<PatchFile>(&PatchFile::Hash, "Hash", Required),
        Member<PatchFile>(&PatchFile::DownloadHash, "DownloadHash", Required),
        Member<PatchFile>(&PatchFile::Size, "Size", Required),
        Member<PatchFile>(&PatchFile::DownloadSize, "DownloadSize", Required),
        Member<PatchFile>(&PatchFile::Chunks, "Chunks", Optional),
    });
    Add<std::vector<PatchFile>>();

    // Unlike PatchVersion below, this type registers no file list from which the number could be
    // taken, so FilesCount is read from the document and is required.
    Add<PatchVersionInfo>("PatchVersionInfo", {
        Member<PatchVersionInfo>(&PatchVersionInfo::Version, "Version", Required),
        Member<PatchVersionInfo>(&PatchVersionInfo::VersionId, "VersionId", Required),
        Member<PatchVersionInfo>(&PatchVersionInfo::Date, "Date", Required),
        Member<PatchVersionInfo>(&PatchVersionInfo::FilesCount, "FilesCount", Required),
    });
    Add<std::vector<PatchVersionInfo>>();

    // FilesCount is the number of Files here and not part of the document.
    Add<PatchVersion>("PatchVersion", {
        Member<PatchVersion>(&PatchVersion::Files, "Files", Required),
        Member<PatchVersion>(&PatchVersion::Version, "Version", Required),
        Member<PatchVersion>(&PatchVersion::VersionId, "VersionId", Required),
        Member<PatchVersion>(&PatchVersion::Date, "Date", Required),
    });

    Add<VersionsList>("VersionsList", {
        Member<VersionsList>(&VersionsList::CurrentVersion, "CurrentVersion", Required),
        Member<VersionsList>(&VersionsList::FirstVersion, "FirstVersion", Required),
        Member<VersionsList>(&VersionsList::Versions, "Versions", Required),
    });

    Add<UpdaterConfiguration>("UpdaterConfiguration", {
        Member<UpdaterConfiguration>(&UpdaterConfiguration::NewsUrl, "NewsUrl", Optional),
        Member<UpdaterConfiguration>(&UpdaterConfiguration::FileServers, "FileServers", Required),
        Member<UpdaterConfiguration>(&UpdaterConfiguration::VersionsListUrl, "VersionsListUrl", Required),
        Member<UpdaterConfiguration>(&UpdaterConfiguration::ExePath, "ExePath", Required),
        Member<UpdaterConfiguration>(&UpdaterConfiguration::ExeArgs, "ExeArgs", Optional),
        Member<UpdaterConfiguration>(&UpdaterConfiguration::SoftCheck, "SoftCheck", Optional),
        Member<UpdaterConfiguration>(&UpdaterConfiguration::HardCheck, "HardCheck", Optional),
        Member<UpdaterConfiguration>(&UpdaterConfiguration::UpdaterVersion, "UpdaterVersion", Optional),
        Member<UpdaterConfiguration>(&UpdaterConfiguration::UpdaterUrl, "UpdaterUrl", Optional),
    });
}

std::shared_ptr<const CoreSerializerContext> CoreSerializerContext::Default()
{
    // The language runs this initialisation once even when several threads arrive together, and
    // tries again on the next call if the constructor throws. Callers get a shared_ptr copy, which
    // keeps the instance alive on its own.
    static const auto instance = std::make_shared<const CoreSerializerContext>();
    return instance;
}

} // namespace Updater::Core
