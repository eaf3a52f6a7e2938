// The demo's stand-in for the game service: a generated release on three nginx file servers (the
// first on a fixed port also serves "patches/config.json") and a small launcher web API with one
// account. Runs until SIGINT or SIGTERM.
//
//   DemoService serve --root DIR [--port 18480] [--api-port 18481] [--rate 2m]
//   DemoService verify --client DIR     checks a client folder against the published release
//
// Everything listens on 127.0.0.1 only.

#include "Support/NginxServer.h"
#include "Support/TestRelease.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::ClientFile;
using TestSupport::NginxOptions;
using TestSupport::NginxServer;
using TestSupport::TestRelease;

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

// Two versions: the first with every kind of download, the second changing one file and adding one.
TestRelease MakeRelease()
{
    // Serve and Verify each build the release anew and share no record of it. A client downloaded
    // from one run can be checked by another run only because these literals, sizes and seeds
    // describe the same bytes each time, so a change here makes existing client folders count as
    // wrong.
    TestRelease release;
    // At 10 MiB a range, the 24 MiB of textures.pak take three requests: 10, 10 and 4 MiB. Three
    // files share the name "languagedata_en.loc" in different folders, and the one below "ads" has
    // the same contents as the one below "lang/ru", so neither name nor contents alone tells them
    // apart.
    release.AddVersion(1, {
        ClientFile{.Path = "data/readme.txt", .Contents = "Demo client, version 1.\n"},
        ClientFile{.Path = "data/textures.pak", .Size = 24 * MiB, .Seed = 11},      // fetched in 10 MiB ranges
        ClientFile{.Path = "data/sounds.pak", .Size = 6 * MiB, .Seed = 12, .ChunkCount = 4},
        ClientFile{.Path = "data/scripts.dat", .Size = 3 * MiB, .Seed = 13, .GzipMembers = 3},
        ClientFile{.Path = "lang/ru/languagedata_en.loc", .Contents = "lang=ru\n"},
        ClientFile{.Path = "lang/en/languagedata_en.loc", .Contents = "lang=en\n"},
        ClientFile{.Path = "ads/languagedata_en.loc", .Contents = "lang=ru\n"},
    });
    // Paths not named here carry over from version 1. The two lists together therefore leave eight
    // files: the seven of version 1, with readme.txt replaced, and maps.pak.
    release.AddVersion(2, {
        ClientFile{.Path = "data/readme.txt", .Contents = "Demo client, version 2.\n"},
        ClientFile{.Path = "data/maps.pak", .Size = 2 * MiB, .Seed = 21, .GzipMembers = 2},
    });
    release.SetExePath("Game");
    release.SetUpdater(7, "launcher/Launcher.zip");
    return release;
}

// A signal handler may write a volatile sig_atomic_t, but may not take locks, print or stop
// servers. The handlers therefore just set this flag, and Serve's loop does the real shutdown on
// the main thread.
volatile std::sig_atomic_t stopRequested = 0;

// Creates the parent folders first, because an ofstream does not, and replaces an existing file,
// so a second run on the same root overwrites what the first one published.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state in which the write does nothing, so this
    // one test covers both steps. The exception reaches main, which prints it and returns 1.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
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

// The order matters: the files must be on disk before the servers offer them, the servers must run
// before their base URLs are known, and "config.json" can be written only with those URLs. Returns
// 0 after a stop signal and 2 when the API port is taken.
int Serve(const fs::path& root, int port, int apiPort, const std::string& rate)
{
    const TestRelease release = MakeRelease();
    const fs::path www = root / "www";
    fs::create_directories(www);
    // A chunked file is published as its "<Id>.chunk" pieces below its URL, which is a folder on
    // disk then; its whole download is left out.
    const auto served = release.ServedFiles();
    // Looking only at the next entry works because the paths are sorted: "a/b" comes before
    // "a/b/1.chunk", so the prefix test hits and "a/b" is skipped. Writing it as a file would take
    // the name that its pieces need as a folder, and creating that folder would fail.
    for (auto it = served.begin(); it != served.end(); ++it) {
        const auto next = std::next(it);
        if (next != served.end() && next->first.starts_with(it->first + "/"))
            continue;
        WriteFile(www / it->first, *it->second);
    }

    // Only the first server gets the caller's port; the others leave Port at its default, and
    // their addresses are asked from the servers below. Designated initialisers must follow the
    // declaration order of NginxOptions' fields.
    NginxOptions first{.AccessLog = true, .Port = port, .LimitRate = rate};
    NginxOptions other{.AccessLog = true, .LimitRate = rate};
    std::vector<std::unique_ptr<NginxServer>> servers;
    servers.push_back(std::make_unique<NginxServer>(www, first));
    servers.push_back(std::make_unique<NginxServer>(www, other));
    servers.push_back(std::make_unique<NginxServer>(www, other));
    std::vector<std::string> bases;
    for (const auto& server : servers)
        bases.push_back(server->BaseUrl());
    // The servers share one folder, so this single file becomes visible on each of them, although
    // it is written after they started.
    WriteFile(www / "patches" / "config.json", release.ConfigJson(bases).dump(2));

    httplib::Server api;
    AddWebApi(api);
    // Binding is kept apart from listening so that a taken port shows here, on the main thread,
    // before a thread exists that would have to be joined.
    if (!api.bind_to_port("127.0.0.1", apiPort)) {
        std::cerr << "DemoService: port " << apiPort << " is taken\n";
        return 2;
    }
    // The thread uses api by reference, so it must be joined before api goes out of scope.
    std::thread apiThread([&api] { api.listen_after_bind(); });

    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::cout << "config:   " << servers.front()->Url("patches/config.json") << "\n"
              << "servers:  " << bases[0] << " " << bases[1] << " " << bases[2] << "\n"
              << "web API:  http://127.0.0.1:" << apiPort << "/api/\n"
              << "account:  " << DemoEmail << " / " << DemoPassword << "\n"
              << "ready" << std::endl;
    // The flag is polled, so a signal takes effect after about 100 ms at most.
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Makes listen_after_bind return; without it the join below would wait forever.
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

// Starts at 2, behind the command, and the first match wins. A name in last place has no value and
// gives the fallback. The value is taken as it stands: in "--root --port 5" the root is "--port",
// and the port is still 5.
std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (argv[i] == name)
            return argv[i + 1];
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    // Besides failed writes, this catches std::stoi's exceptions, so "--port abc" ends with a
    // message and 1.
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "serve")
            return Serve(Option(argc, argv, "--root", "demo-service"), std::stoi(Option(argc, argv, "--port", "18480")),
                std::stoi(Option(argc, argv, "--api-port", "18481")), Option(argc, argv, "--rate", "2m"));
        if (command == "verify")
            return Verify(Option(argc, argv, "--client", "."), false);
        if (command == "verify-no-wrong-file")
            return Verify(Option(argc, argv, "--client", "."), true);
        std::cerr << "usage: DemoService serve --root DIR [--port P] [--api-port P] [--rate R] | verify --client DIR"
                     " | verify-no-wrong-file --client DIR\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "DemoService: " << e.what() << "\n";
        return 1;
    }
}
