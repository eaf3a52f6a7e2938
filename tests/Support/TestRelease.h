#pragma once

// A client release generated in code: the documents "config.json", the versions list and one
// "patch.json" per version, plus the gzip download of every client file and its chunks, all
// deterministic. The JSON documents can be edited before they are served, so tests can publish
// broken or unusual lists.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

// One client file as a test describes it.
struct ClientFile {
    std::string Path;                     // relative to the client folder, e.g. "bin/game.dll"
    std::optional<std::string> Contents{};  // exact contents; otherwise Size pseudo-random bytes from Seed
    std::int64_t Size = 0;
    std::uint64_t Seed = 1;
    int GzipMembers = 1;                  // the download holds this many gzip members one after another
    std::int64_t ChunkSize = 0;           // > 0: chunked, the download cut into pieces of this size
    int ChunkCount = 0;                   // > 0 (and no ChunkSize): chunked into this many near-equal pieces
    // The chunks' Ids in list order, one per piece (default 0, 1, 2, ...). Parts join in ascending
    // Id order, so the smallest Id gets the download's first piece.
    std::vector<std::int32_t> ChunkIds{};
    std::optional<std::string> DownloadUrl{};  // default "files/<VersionId>/<Path>.gz"
};

struct GeneratedChunk {
    std::int32_t Id = 0;
    std::string Bytes;
    std::uint32_t Crc = 0;
};

// A client file with everything generated from it.
struct GeneratedFile {
    std::string Path;
    std::string DownloadUrl;
    std::shared_ptr<const std::string> Contents;
    std::shared_ptr<const std::string> Download;  // the gzip file
    std::uint32_t Hash = 0;                       // CRC-32 of Contents
    std::uint32_t DownloadHash = 0;               // CRC-32 of Download
    std::vector<GeneratedChunk> Chunks;           // in list order; empty when not chunked
};

class TestRelease {
public:
    TestRelease() = default;

    // Versions are listed in the order they are added.
    TestRelease& AddVersion(std::int32_t versionId, std::vector<ClientFile> files);
    TestRelease& SetVersionsListUrl(std::string url);   // default "versions.json"
    TestRelease& SetExePath(std::string exePath);       // default "Game.exe"
    TestRelease& SetExeArgs(std::string exeArgs);
    TestRelease& SetSoftCheck(std::vector<std::string> patterns);
    TestRelease& SetHardCheck(std::vector<std::string> patterns);
    TestRelease& SetUpdater(std::int32_t updaterVersion, std::string updaterUrl);

    const std::string& VersionsListUrl() const noexcept { return versionsListUrl_; }

    // config.json with the given file-server entries, then every member of ConfigOverrides()
    // set on top (a JSON null there writes null).
    nlohmann::json ConfigJson(const std::vector<std::string>& fileServers) const;
    nlohmann::json& ConfigOverrides() noexcept { return configOverrides_; }

    // The generated documents, editable until they are served.
    nlohmann::json& VersionsListJson() noexcept { return versionsList_; }
    const nlohmann::json& VersionsListJson() const noexcept { return versionsList_; }
    nlohmann::json& PatchJson(std::int32_t versionId);
    const nlohmann::json& PatchJson(std::int32_t versionId) const;
    // Path of a version's patch list below a file server: "<VersionId>/patch.json".
    static std::string PatchListPath(std::int32_t versionId);

    const GeneratedFile& File(std::int32_t versionId, std::string_view path) const;
    const std::vector<GeneratedFile>& Files(std::int32_t versionId) const;

    // Every file a file server publishes, path below the server's base (no leading "/") to bytes:
    // the versions list, the patch lists, the downloads and their "<Id>.chunk" pieces. config.json
    // is not included; it depends on the servers' addresses.
    std::map<std::string, std::shared_ptr<const std::string>> ServedFiles() const;

    // The client folder after all versions above fromVersion are applied in ascending order:
    // path to contents.
    std::map<std::string, std::string> ExpectedClientFiles(std::optional<std::int32_t> fromVersion = {}) const;

    // Building blocks, also for tests that need bytes of their own.
    static std::string PseudoRandomBytes(std::size_t size, std::uint64_t seed);
    static std::string Gzip(std::string_view data, int members = 1);
    static std::uint32_t Crc(std::string_view data);
    static std::string HashText(std::uint32_t crc);  // upper-case hexadecimal, eight digits

private:
    struct Version {
        std::int32_t VersionId = 0;
        std::vector<GeneratedFile> Files;
        nlohmann::json PatchList;
    };

    static GeneratedFile Generate(std::int32_t versionId, const ClientFile& file);
    void RebuildVersionsList();
    const Version& FindVersion(std::int32_t versionId) const;

    std::vector<Version> versions_;
    nlohmann::json versionsList_;
    nlohmann::json configOverrides_ = nlohmann::json::object();
    std::string versionsListUrl_ = "versions.json";
    std::string exePath_ = "Game.exe";
    std::optional<std::string> exeArgs_;
    std::optional<std::vector<std::string>> softCheck_;
    std::optional<std::vector<std::string>> hardCheck_;
    std::optional<std::int32_t> updaterVersion_;
    std::optional<std::string> updaterUrl_;
};

} // namespace TestSupport
