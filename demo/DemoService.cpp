// The demo's stand-in for the game service: a generated release on three nginx file servers (the
// first on a fixed port also serves "patches/config.json") and a small launcher web API with one
// account. Runs until SIGINT or SIGTERM.
//
//   DemoService serve --root DIR [--port 18480] [--api-port 18481] [--rate 2m] [--exe-path Game]
//                     [--launcher-package FOLDER]
//   DemoService verify --client DIR     checks a client folder against the published release
//   DemoService verify-no-wrong-file --client DIR     the same, a missing file allowed
//   DemoService announce-launcher --root DIR --version N     the launcher version config.json announces
//
// With --launcher-package the content of FOLDER is published as the launcher package
// "launcher/Launcher.zip" and config.json announces launcher version 8, one above the launcher's
// own, so the launcher updates itself; announce-launcher 7 ends that once the package has been
// taken.
//
// Everything listens on 127.0.0.1 only.

#include "Support/NginxServer.h"
#include "Support/TestRelease.h"
#include "Updater.Core/Platform/Utf8.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::ClientFile;
using TestSupport::NginxOptions;
using TestSupport::NginxServer;
using TestSupport::TestRelease;
using Updater::Core::Platform::Utf8;

constexpr const char* DemoEmail = "player@demo.local";
constexpr const char* DemoPassword = "demo-password";
constexpr const char* DemoUserName = "DemoPlayer";
constexpr std::int64_t DemoUserId = 1001;
// The one session value: "/api/auth" hands it out, and SessionMatches compares later requests with
// it. It is the same for each login, so a client that stored it stays signed in across restarts of
// this program.
constexpr const char* SessionToken = "demo-session-7f3a";
constexpr const char* GameToken = "DEMO-GAME-TOKEN-5c1e9b";

constexpr std::int64_t MiB = 1024 * 1024;

constexpr std::int32_t LauncherVersion = 7;  // the version every launcher build has built in
constexpr const char* LauncherPackageUrl = "launcher/Launcher.zip";

// Two versions: the first with every kind of download, the second changing one file and adding one.
TestRelease MakeRelease(const std::string& exePath = "Game", std::int32_t launcherVersion = LauncherVersion)
{
    TestRelease release;
    release.AddVersion(1, {
        ClientFile{.Path = "data/readme.txt", .Contents = "Demo client, version 1.\n"},
        ClientFile{.Path = "data/textures.pak", .Size = 24 * MiB, .Seed = 11},      // fetched in 10 MiB ranges
        ClientFile{.Path = "data/sounds.pak", .Size = 6 * MiB, .Seed = 12, .ChunkCount = 4},
        ClientFile{.Path = "data/scripts.dat", .Size = 3 * MiB, .Seed = 13, .GzipMembers = 3},
        ClientFile{.Path = "lang/ru/languagedata_en.loc", .Contents = "lang=ru\n"},
        ClientFile{.Path = "lang/en/languagedata_en.loc", .Contents = "lang=en\n"},
        ClientFile{.Path = "ads/languagedata_en.loc", .Contents = "lang=ru\n"},
    });
    release.AddVersion(2, {
        ClientFile{.Path = "data/readme.txt", .Contents = "Demo client, version 2.\n"},
        ClientFile{.Path = "data/maps.pak", .Size = 2 * MiB, .Seed = 21, .GzipMembers = 2},
    });
    release.SetExePath(exePath);
    release.SetUpdater(launcherVersion, LauncherPackageUrl);
    return release;
}

// A signal handler may write a volatile sig_atomic_t, but may not take locks, print or stop
// servers. The handlers therefore just set this flag, and Serve's loop does the real shutdown on
// the main thread.
volatile std::sig_atomic_t stopRequested = 0;

// Written beside and renamed into place, so a server never hands out half a file.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    fs::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + Utf8::FromPath(path));
    }
    fs::rename(partial, path);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        throw std::runtime_error("cannot read " + Utf8::FromPath(path));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A zip archive of everything in the folder (deflated), paths relative to it: a launcher package.
std::string ZipFolder(const fs::path& folder, const fs::path& scratch)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    if (files.empty())
        throw std::runtime_error("the launcher package folder " + Utf8::FromPath(folder) + " holds no file");
    std::sort(files.begin(), files.end());

    zipFile zip = zipOpen64(scratch.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        throw std::runtime_error("cannot create " + Utf8::FromPath(scratch));
    bool written = true;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (const fs::path& file : files) {
        const std::string bytes = ReadFile(file);
        zip_fileinfo info{};
        info.tmz_date = tm_zip{static_cast<uInt>(local.tm_sec), static_cast<uInt>(local.tm_min),
                               static_cast<uInt>(local.tm_hour), static_cast<uInt>(local.tm_mday),
                               static_cast<uInt>(local.tm_mon), static_cast<uInt>(local.tm_year + 1900)};
        const std::string name = Utf8::FromPath(file.lexically_relative(folder));
        written = written &&
                  zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, bytes.size() >= 0xffffffffu) == ZIP_OK &&
                  (bytes.empty() ||
                   zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK) &&
                  zipCloseFileInZip(zip) == ZIP_OK;
    }
    written = zipClose(zip, nullptr) == ZIP_OK && written;
    if (!written)
        throw std::runtime_error("cannot write the launcher package " + Utf8::FromPath(scratch));
    std::string archive = ReadFile(scratch);
    fs::remove(scratch);
    return archive;
}

// With exceptions switched off, a body that is not JSON parses to a discarded value, which is no
// object. It and valid JSON of another kind, such as "[1]", become an empty object, because
// json::value throws on anything but an object; the handlers then see missing fields.
nlohmann::json ReadBody(const httplib::Request& request)
{
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    return body.is_object() ? body : nlohmann::json::object();
}

// Sets no HTTP status, so a refusal goes out with 200 like a success. The client has to look at
// "success" to tell them apart.
void Reply(httplib::Response& response, const nlohmann::json& body)
{
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

// A missing field falls back to 0 or an empty text. Neither equals the demo account's values, so
// an incomplete request counts as a mismatch without a check of its own.
bool SessionMatches(const nlohmann::json& body)
{
    return body.value("UserId", std::int64_t{0}) == DemoUserId && body.value("Token", std::string()) == SessionToken;
}

// Sign-in returns the user id and session token that "checkSession" and "getToken" expect back.
// Request fields start with a capital letter and reply fields do not: "userId" 1001 from
// "/api/auth" returns as "UserId" 1001. The handlers read constants and keep no state, so they
// need no lock when the server runs them on several threads.
void AddWebApi(httplib::Server& api)
{
    api.Post("/api/auth", [](const httplib::Request& request, httplib::Response& response) {
        const auto body = ReadBody(request);
        if (body.value("Email", std::string()) != DemoEmail || body.value("Password", std::string()) != DemoPassword) {
            Reply(response, {{"success", false}, {"error", "INVALID_CREDENTIALS"}});
            return;
        }
        Reply(response, {{"success", true}, {"userId", DemoUserId}, {"userName", DemoUserName}, {"token", SessionToken}});
    });
    api.Post("/api/checkSession", [](const httplib::Request& request, httplib::Response& response) {
        if (SessionMatches(ReadBody(request)))
            Reply(response, {{"success", true}, {"userName", DemoUserName}});
        else
            Reply(response, {{"success", false}, {"error", "SESSION_EXPIRED"}});
    });
    api.Post("/api/getToken", [](const httplib::Request& request, httplib::Response& response) {
        if (SessionMatches(ReadBody(request)))
            Reply(response, {{"success", true}, {"token", GameToken}});
        else
            Reply(response, {{"success", false}, {"error", "SESSION_EXPIRED"}});
    });
    // There is no session state to drop, so the body is not read and the token still matches
    // afterwards.
    api.Post("/api/signOut", [](const httplib::Request&, httplib::Response& response) {
        Reply(response, {{"success", true}});
    });
}

struct ServeOptions {
    fs::path Root;
    int Port = 18480;
    int ApiPort = 18481;
    std::string Rate;
    std::string ExePath;
    std::optional<fs::path> LauncherPackage;
};

int Serve(const ServeOptions& options)
{
    const TestRelease release =
        MakeRelease(options.ExePath, options.LauncherPackage ? LauncherVersion + 1 : LauncherVersion);
    const fs::path& root = options.Root;
    const fs::path www = root / "www";
    fs::create_directories(www);
    fs::remove(www / LauncherPackageUrl);
    if (options.LauncherPackage)
        WriteFile(www / LauncherPackageUrl, ZipFolder(*options.LauncherPackage, root / "Launcher.zip.partial"));
    // A chunked file is published as its "<Id>.chunk" pieces below its URL, which is a folder on
    // disk then; its whole download is left out.
    const auto served = release.ServedFiles();
    for (auto it = served.begin(); it != served.end(); ++it) {
        const auto next = std::next(it);
        if (next != served.end() && next->first.starts_with(it->first + "/"))
            continue;
        WriteFile(www / it->first, *it->second);
    }

    NginxOptions first{.AccessLog = true, .Port = options.Port, .LimitRate = options.Rate};
    NginxOptions other{.AccessLog = true, .LimitRate = options.Rate};
    std::vector<std::unique_ptr<NginxServer>> servers;
    servers.push_back(std::make_unique<NginxServer>(www, first));
    servers.push_back(std::make_unique<NginxServer>(www, other));
    servers.push_back(std::make_unique<NginxServer>(www, other));
    std::vector<std::string> bases;
    for (const auto& server : servers)
        bases.push_back(server->BaseUrl());
    WriteFile(www / "patches" / "config.json", release.ConfigJson(bases).dump(2));

    httplib::Server api;
    AddWebApi(api);
    if (!api.bind_to_port("127.0.0.1", options.ApiPort)) {
        std::cerr << "DemoService: port " << options.ApiPort << " is taken\n";
        return 2;
    }
    std::thread apiThread([&api] { api.listen_after_bind(); });

    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::cout << "config:   " << servers.front()->Url("patches/config.json") << "\n"
              << "servers:  " << bases[0] << " " << bases[1] << " " << bases[2] << "\n"
              << "web API:  http://127.0.0.1:" << options.ApiPort << "/api/\n"
              << "account:  " << DemoEmail << " / " << DemoPassword << "\n";
    if (options.LauncherPackage)
        std::cout << "launcher: version " << LauncherVersion + 1 << " announced, package "
                  << servers.front()->Url(LauncherPackageUrl) << "\n";
    std::cout
              << "ready" << std::endl;
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    api.stop();
    apiThread.join();
    servers.clear();
    return 0;
}

// Every file of the release's last version state must be in the client with its exact bytes; with
// missingAllowed a file may also be absent (an interrupted update), but never wrong.
int Verify(const fs::path& client, bool missingAllowed)
{
    // Walks the expected files and not the folder, so additional files in the client are ignored.
    const TestRelease release = MakeRelease();
    int wrong = 0;
    for (const auto& [path, expected] : release.ExpectedClientFiles()) {
        // The release's paths are UTF-8 text; u8path converts them to the platform's own path
        // encoding.
        std::ifstream in(client / fs::u8path(path), std::ios::binary);
        if (!in.is_open()) {
            if (!missingAllowed) {
                std::cout << "missing: " << path << "\n";
                ++wrong;
            }
            continue;
        }
        const std::string actual((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The size alone is not enough: readme.txt has 24 bytes in both versions, so an outdated
        // copy is told from the current one only by its CRC.
        if (actual.size() != expected.size() || TestRelease::Crc(actual) != TestRelease::Crc(expected)) {
            std::cout << "wrong:   " << path << " (" << actual.size() << " bytes, CRC "
                      << TestRelease::HashText(TestRelease::Crc(actual)) << "; expected " << expected.size()
                      << " bytes, CRC " << TestRelease::HashText(TestRelease::Crc(expected)) << ")\n";
            ++wrong;
        }
    }
    if (missingAllowed)
        std::cout << (wrong == 0 ? "no wrong file in the client folder\n" : "the client folder holds wrong files\n");
    else
        std::cout << (wrong == 0 ? "client current: every file's size and CRC-32 right\n" : "client not current\n");
    // The exit code tells a script the result: 0 for a good folder, 1 for a bad one.
    return wrong == 0 ? 0 : 1;
}

// Changes the launcher version the published config.json announces.
int AnnounceLauncher(const fs::path& root, std::int32_t version)
{
    const fs::path config = root / "www" / "patches" / "config.json";
    nlohmann::json document = nlohmann::json::parse(ReadFile(config));
    document["UpdaterVersion"] = version;
    WriteFile(config, document.dump(2));
    std::cout << "config.json announces launcher version " << version << "\n";
    return 0;
}

std::optional<std::string> Option(int argc, char** argv, const std::string& name)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (argv[i] == name)
            return argv[i + 1];
    return std::nullopt;
}

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    return Option(argc, argv, name).value_or(fallback);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "serve") {
            ServeOptions options;
            options.Root = Option(argc, argv, "--root", "demo-service");
            options.Port = std::stoi(Option(argc, argv, "--port", "18480"));
            options.ApiPort = std::stoi(Option(argc, argv, "--api-port", "18481"));
            options.Rate = Option(argc, argv, "--rate", "2m");
            options.ExePath = Option(argc, argv, "--exe-path", "Game");
            if (const auto package = Option(argc, argv, "--launcher-package"))
                options.LauncherPackage = fs::path(*package);
            return Serve(options);
        }
        if (command == "verify")
            return Verify(Option(argc, argv, "--client", "."), false);
        if (command == "verify-no-wrong-file")
            return Verify(Option(argc, argv, "--client", "."), true);
        if (command == "announce-launcher")
            return AnnounceLauncher(Option(argc, argv, "--root", "demo-service"),
                                    std::stoi(Option(argc, argv, "--version", std::to_string(LauncherVersion))));
        std::cerr << "usage: DemoService serve --root DIR [--port P] [--api-port P] [--rate R] [--exe-path NAME]"
                     " [--launcher-package FOLDER] | verify --client DIR | verify-no-wrong-file --client DIR"
                     " | announce-launcher --root DIR --version N\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "DemoService: " << e.what() << "\n";
        return 1;
    }
}
