// The demo's game client: records what it was started with in "demo_game_received.txt" beside
// itself and prints it.

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    const auto folder = std::filesystem::absolute(argv[0]).parent_path();
    std::ofstream out(folder / "demo_game_received.txt", std::ios::trunc);
    out << "working folder: " << std::filesystem::current_path().string() << "\n";
    out << "arguments: " << (argc - 1) << "\n";
    for (int i = 1; i < argc; ++i)
        out << "token: " << argv[i] << "\n";
    std::cout << "Demo game started with " << (argc - 1) << " argument(s)" << (argc > 1 ? std::string(": ") + argv[1] : "") << "\n";
    return 0;
}
