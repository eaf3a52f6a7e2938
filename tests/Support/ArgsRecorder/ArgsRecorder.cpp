// A stand-in for the programs the launcher starts. It appends one JSON line to the file named by
// ARGS_RECORDER_OUT: its working folder and its arguments. Exit code: ARGS_RECORDER_EXIT, else 0.

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    nlohmann::json record;
    record["cwd"] = std::filesystem::current_path().string();
    record["program"] = argv[0];
    record["args"] = nlohmann::json::array();
    for (int i = 1; i < argc; ++i)
        record["args"].push_back(argv[i]);
    if (const char* out = std::getenv("ARGS_RECORDER_OUT")) {
        std::ofstream file(out, std::ios::app);
        file << record.dump() << '\n';
    }
    const char* exitCode = std::getenv("ARGS_RECORDER_EXIT");
    return exitCode != nullptr ? std::atoi(exitCode) : 0;
}
