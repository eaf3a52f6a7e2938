// The player's folder (LAUNCHER_FOLDER): Launcher.exe, the plugins Qt loads for it, and every DLL
// they need, found in that folder or in Windows itself. Libraries are loaded with the loader's
// restricted search (the folder, its plugin subfolders and System32; never PATH or WINEPATH), so a
// DLL that only the build machine has fails here.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef LAUNCHER_FOLDER
#error "LAUNCHER_FOLDER must name the player's folder"
#endif

namespace {

const std::filesystem::path Folder = std::filesystem::path(LAUNCHER_FOLDER).make_preferred();

std::string LoadError(const std::filesystem::path& path)
{
    const DWORD flags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, flags);
    if (module == nullptr)
        return "cannot load " + path.filename().string() + ", error " + std::to_string(GetLastError());
    FreeLibrary(module);
    return {};
}

} // namespace

TEST(LauncherFolder, HoldsTheProgramThePluginsQtLoadsAndQtConf)
{
    for (const char* file : {"Launcher.exe", "qt.conf", "platforms/qwindows.dll", "tls/qschannelbackend.dll",
                             "imageformats/qico.dll", "styles/qwindowsvistastyle.dll"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(std::filesystem::is_regular_file(Folder / file));
    }
}

TEST(LauncherFolder, EveryLibraryAndPluginLoadsFromTheFolderAndWindowsAlone)
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    ASSERT_NE(AddDllDirectory(Folder.c_str()), nullptr);
    std::vector<std::filesystem::path> libraries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder))
        if (entry.path().extension() == ".dll")
            libraries.push_back(entry.path());
    ASSERT_GT(libraries.size(), 4u);
    for (const auto& library : libraries)
        EXPECT_EQ(LoadError(library), "");
    // The program's own imports are resolved the same way when it is loaded as a module.
    EXPECT_EQ(LoadError(Folder / "Launcher.exe"), "");
}
