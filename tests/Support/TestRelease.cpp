/*
 * Builds a complete update release in memory: file contents, their gzip downloads, optional
 * chunks, and the JSON documents that describe them. AddVersion turns each file description into
 * bytes and checksums through Generate, writes the patch list from those results and rebuilds the
 * list of versions. ServedFiles then maps relative URLs to bytes for a server, ConfigJson gives
 * the client configuration, and ExpectedClientFiles says what an updated client should hold.
 * Contents come either from the test or from a seeded generator, so a run can be repeated with the
 * same data.
 */
#include "Support/TestRelease.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace TestSupport {

namespace {

constexpr const char* ReleaseDate = "2024-01-01T00:00:00Z";

std::string DeflateMember(std::string_view data)
{
    z_stream stream{};
    // windowBits 31: deflate with a gzip header and trailer.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out;
    // An output buffer of at least deflateBound lets a single deflate call with Z_FINISH complete,
    // so no loop is needed.
    out.resize(deflateBound(&stream, static_cast<uLong>(data.size())) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Read before deflateEnd releases the stream. The result is checked only after that, so the
    // throw leaks no zlib state.
    const auto written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    out.resize(written);
    return out;
}

} // namespace

// Each step yields eight bytes, and the last step only as many as still fit: size 10 takes two
// steps and uses two bytes of the second. The same seed gives the same bytes, and a longer size
// only extends them. Such data hardly compresses, so the download stays about as large as the
// contents.
std::string TestRelease::PseudoRandomBytes(std::size_t size, std::uint64_t seed)
{
    // splitmix64
    std::string bytes(size, '\0');
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < size; i += 8) {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Takes the lowest byte first by shifting, which keeps the output independent of the
        // host's byte order.
        for (std::size_t k = 0; k < 8 && i + k < size; ++k)
            bytes[i + k] = static_cast<char>((z >> (8 * k)) & 0xFF);
    }
    return bytes;
}

// Concatenated gzip members form one valid gzip stream, so a test can check that a reader goes on
// after the first member. Ten bytes in three members are cut into 3, 3 and 4, the last taking the
// remainder. With more members than bytes, the leading ones are empty; a count below 1 is treated
// as 1.
std::string TestRelease::Gzip(std::string_view data, int members)
{
    members = std::max(members, 1);
    std::string out;
    const std::size_t part = data.size() / static_cast<std::size_t>(members);
    std::size_t offset = 0;
    for (int i = 0; i < members; ++i) {
        const std::size_t length = i == members - 1 ? data.size() - offset : part;
        out += DeflateMember(data.substr(offset, length));
        offset += length;
    }
    return out;
}

std::uint32_t TestRelease::Crc(std::string_view data)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t offset = 0;
    while (offset < data.size()) {
        // zlib takes the length as a uInt, so longer data is fed in pieces of at most 1 GiB and
        // the running value is passed on. Empty data gives 0.
        const auto length = static_cast<uInt>(std::min<std::size_t>(data.size() - offset, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + offset), length);
        offset += length;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string TestRelease::HashText(std::uint32_t crc)
{
    // Eight digits and the terminating null. Leading zeros are kept: 0x1A2B becomes "00001A2B".
    char text[9];
    std::snprintf(text, sizeof text, "%08X", crc);
    return text;
}

std::string TestRelease::PatchListPath(std::int32_t versionId)
{
    return std::to_string(versionId) + "/patch.json";
}

// The steps build on each other: contents, then the gzip of them, then a checksum of each, then
// chunks cut from the compressed bytes rather than from the contents.
GeneratedFile TestRelease::Generate(std::int32_t versionId, const ClientFile& file)
{
    GeneratedFile generated;
    generated.Path = file.Path;
    // Without a URL of its own, "a.txt" in version 2 is served as "files/2/a.txt.gz".
    generated.DownloadUrl = file.DownloadUrl.value_or("files/" + std::to_string(versionId) + "/" + file.Path + ".gz");
    // Given contents win; Size and Seed matter only without them.
    generated.Contents = std::make_shared<const std::string>(
        file.Contents ? *file.Contents : PseudoRandomBytes(static_cast<std::size_t>(file.Size), file.Seed));
    generated.Download = std::make_shared<const std::string>(Gzip(*generated.Contents, file.GzipMembers));
    generated.Hash = Crc(*generated.Contents);
    generated.DownloadHash = Crc(*generated.Download);

    const std::string& download = *generated.Download;
    // ChunkSize wins over ChunkCount, and with neither above zero the file has no chunks. The
    // count is turned into a size rounded up: 100 bytes in 3 chunks gives 34, so 34, 34 and 32.
    // Rounding can also give fewer chunks than asked for: 10 bytes in 6 chunks gives size 2 and
    // five pieces.
    std::size_t chunkSize = 0;
    if (file.ChunkSize > 0)
        chunkSize = static_cast<std::size_t>(file.ChunkSize);
    else if (file.ChunkCount > 0)
        chunkSize = std::max<std::size_t>(1, (download.size() + file.ChunkCount - 1) / file.ChunkCount);
    if (chunkSize > 0) {
        for (std::size_t offset = 0; offset < download.size(); offset += chunkSize) {
            GeneratedChunk chunk;
            // Ids count up from 0 in download order unless ChunkIds replaces them below.
            chunk.Id = static_cast<std::int32_t>(generated.Chunks.size());
            chunk.Bytes = download.substr(offset, chunkSize);
            chunk.Crc = Crc(chunk.Bytes);
            generated.Chunks.push_back(std::move(chunk));
        }
    }
    if (!file.ChunkIds.empty()) {
        // Pieces in download order take the Ids in ascending order; the list keeps the given order.
        if (file.ChunkIds.size() != generated.Chunks.size())
            throw std::invalid_argument("TestRelease: " + file.Path + " has " + std::to_string(generated.Chunks.size()) +
                                        " pieces, not one per chunk Id");
        // For the Ids 7, 3, 5 the sorted list is 3, 5, 7, so the first piece of the download gets
        // 3, the second 5 and the third 7. The chunk list still reads 7, 3, 5. Joining the pieces
        // by ascending Id gives the download back, while joining them in list order does not.
        std::vector<std::int32_t> ascending = file.ChunkIds;
        std::sort(ascending.begin(), ascending.end());
        // With a repeated Id, lower_bound would find the same piece for both entries and another
        // piece would be lost.
        if (std::adjacent_find(ascending.begin(), ascending.end()) != ascending.end())
            throw std::invalid_argument("TestRelease: " + file.Path + " has a chunk Id twice");
        std::vector<GeneratedChunk> listed;
        for (const std::int32_t id : file.ChunkIds) {
            const auto position = std::lower_bound(ascending.begin(), ascending.end(), id) - ascending.begin();
            GeneratedChunk chunk = generated.Chunks[static_cast<std::size_t>(position)];
            chunk.Id = id;
            listed.push_back(std::move(chunk));
        }
        generated.Chunks = std::move(listed);
    }
    return generated;
}

// The patch list is written from the generated results, so its sizes and hashes match the bytes
// that are served until a test edits it through PatchJson.
TestRelease& TestRelease::AddVersion(std::int32_t versionId, std::vector<ClientFile> files)
{
    Version version;
    version.VersionId = versionId;
    nlohmann::json fileEntries = nlohmann::json::array();
    for (const auto& file : files) {
        GeneratedFile generated = Generate(versionId, file);
        nlohmann::json entry = {
            {"Path", generated.Path},
            {"DownloadUrl", generated.DownloadUrl},
            {"Hash", HashText(generated.Hash)},
            {"DownloadHash", HashText(generated.DownloadHash)},
            {"Size", static_cast<std::int64_t>(generated.Contents->size())},
            {"DownloadSize", static_cast<std::int64_t>(generated.Download->size())},
        };
        // A file without chunks gets no "Chunks" key at all, rather than an empty array.
        if (!generated.Chunks.empty()) {
            nlohmann::json chunks = nlohmann::json::array();
            for (const auto& chunk : generated.Chunks)
                chunks.push_back({{"Id", chunk.Id},
                                  {"Hash", HashText(chunk.Crc)},
                                  {"Size", static_cast<std::int64_t>(chunk.Bytes.size())}});
            entry["Chunks"] = std::move(chunks);
        }
        fileEntries.push_back(std::move(entry));
        // Moved only now, after the entry has copied what it needs from it.
        version.Files.push_back(std::move(generated));
    }
    version.PatchList = {
        {"Files", std::move(fileEntries)},
        {"FilesCount", static_cast<std::int32_t>(files.size())},
        {"Version", "1.0." + std::to_string(versionId)},
        {"VersionId", versionId},
        {"Date", ReleaseDate},
    };
    versions_.push_back(std::move(version));
    RebuildVersionsList();
    return *this;
}

// Builds the whole list anew from versions_, so versions may be added in any order. After adding
// 3, 1 and 2, CurrentVersion is 3 and FirstVersion 1, while the entries keep the order 3, 1, 2.
void TestRelease::RebuildVersionsList()
{
    nlohmann::json entries = nlohmann::json::array();
    std::int32_t current = 0;
    std::int32_t first = 0;
    for (std::size_t i = 0; i < versions_.size(); ++i) {
        const auto& version = versions_[i];
        current = i == 0 ? version.VersionId : std::max(current, version.VersionId);
        // The first version sets the starting value; a minimum taken against the initial 0 would
        // stay 0 for the Ids 3 and 5.
        first = i == 0 ? version.VersionId : std::min(first, version.VersionId);
        entries.push_back({{"Version", "1.0." + std::to_string(version.VersionId)},
                           {"VersionId", version.VersionId},
                           {"Date", ReleaseDate},
                           {"FilesCount", static_cast<std::int32_t>(version.Files.size())}});
    }
    versionsList_ = {{"CurrentVersion", current}, {"FirstVersion", first}, {"Versions", std::move(entries)}};
}

TestRelease& TestRelease::SetVersionsListUrl(std::string url)
{
    versionsListUrl_ = std::move(url);
    return *this;
}

TestRelease& TestRelease::SetExePath(std::string exePath)
{
    exePath_ = std::move(exePath);
    return *this;
}

TestRelease& TestRelease::SetExeArgs(std::string exeArgs)
{
    exeArgs_ = std::move(exeArgs);
    return *this;
}

TestRelease& TestRelease::SetSoftCheck(std::vector<std::string> patterns)
{
    softCheck_ = std::move(patterns);
    return *this;
}

TestRelease& TestRelease::SetHardCheck(std::vector<std::string> patterns)
{
    hardCheck_ = std::move(patterns);
    return *this;
}

TestRelease& TestRelease::SetUpdater(std::int32_t updaterVersion, std::string updaterUrl)
{
    updaterVersion_ = updaterVersion;
    updaterUrl_ = std::move(updaterUrl);
    return *this;
}

// An optional setting that was never set leaves its key out, whereas one set to an empty list or
// string is written as such, so a test can tell the two cases apart.
nlohmann::json TestRelease::ConfigJson(const std::vector<std::string>& fileServers) const
{
    nlohmann::json config = {
        {"FileServers", fileServers},
        {"VersionsListUrl", versionsListUrl_},
        {"ExePath", exePath_},
    };
    if (exeArgs_)
        config["ExeArgs"] = *exeArgs_;
    if (softCheck_)
        config["SoftCheck"] = *softCheck_;
    if (hardCheck_)
        config["HardCheck"] = *hardCheck_;
    if (updaterVersion_)
        config["UpdaterVersion"] = *updaterVersion_;
    if (updaterUrl_)
        config["UpdaterUrl"] = *updaterUrl_;
    // Applied last, so an override replaces a regular value or adds a new key. An override of null
    // writes null; it does not remove the key.
    for (const auto& [key, value] : configOverrides_.items())
        config[key] = value;
    return config;
}

// Returns the first version with this Id, in the order they were added, and throws for an unknown
// one.
const TestRelease::Version& TestRelease::FindVersion(std::int32_t versionId) const
{
    for (const auto& version : versions_)
        if (version.VersionId == versionId)
            return version;
    throw std::out_of_range("TestRelease: no version " + std::to_string(versionId));
}

nlohmann::json& TestRelease::PatchJson(std::int32_t versionId)
{
    // The cast is allowed because this overload runs only on a non-const release, so the version
    // found is not const either. Edits made through the reference show in later ServedFiles calls,
    // but change neither the generated files nor the versions list.
    return const_cast<Version&>(FindVersion(versionId)).PatchList;
}

const nlohmann::json& TestRelease::PatchJson(std::int32_t versionId) const
{
    return FindVersion(versionId).PatchList;
}

const std::vector<GeneratedFile>& TestRelease::Files(std::int32_t versionId) const
{
    return FindVersion(versionId).Files;
}

const GeneratedFile& TestRelease::File(std::int32_t versionId, std::string_view path) const
{
    for (const auto& file : FindVersion(versionId).Files)
        if (file.Path == path)
            return file;
    throw std::out_of_range("TestRelease: no file " + std::string(path) + " in version " + std::to_string(versionId));
}

// The JSON is written out at the time of the call, so a map taken earlier does not show later
// edits. Downloads are shared with the release, not copied.
std::map<std::string, std::shared_ptr<const std::string>> TestRelease::ServedFiles() const
{
    std::map<std::string, std::shared_ptr<const std::string>> served;
    served[versionsListUrl_] = std::make_shared<const std::string>(versionsList_.dump());
    for (const auto& version : versions_) {
        served[PatchListPath(version.VersionId)] = std::make_shared<const std::string>(version.PatchList.dump());
        for (const auto& file : version.Files) {
            served[file.DownloadUrl] = file.Download;
            // A chunked file is offered both whole and in pieces: chunk 0 of "files/2/a.txt.gz" is
            // at "files/2/a.txt.gz/0.chunk".
            for (const auto& chunk : file.Chunks)
                served[file.DownloadUrl + "/" + std::to_string(chunk.Id) + ".chunk"] =
                    std::make_shared<const std::string>(chunk.Bytes);
        }
    }
    return served;
}

// Applies the versions in ascending Id order, a later file replacing an earlier one at the same
// path. If version 1 has a and b and version 2 only a, the result is a from 2 and b from 1. With
// fromVersion 1, only a from 2 remains, because the starting version itself is left out.
std::map<std::string, std::string> TestRelease::ExpectedClientFiles(std::optional<std::int32_t> fromVersion) const
{
    std::vector<const Version*> ordered;
    for (const auto& version : versions_)
        if (!fromVersion || version.VersionId > *fromVersion)
            ordered.push_back(&version);
    // A stable sort keeps the order of adding for equal Ids, so the one added last wins.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Version* a, const Version* b) { return a->VersionId < b->VersionId; });
    std::map<std::string, std::string> result;
    for (const Version* version : ordered)
        for (const auto& file : version->Files)
            result[file.Path] = *file.Contents;
    return result;
}

} // namespace TestSupport
