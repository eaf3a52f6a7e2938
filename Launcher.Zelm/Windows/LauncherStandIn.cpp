// Launcher.exe of the mingw-w64 build. The Qt launcher has no Windows build here, so this small
// program stands in for it: it carries the launcher's icon and manifest, which the tests read back
// from this file. Started, it only says what it is.

#include <cstdio>

int main()
{
    std::fputs("Launcher.exe: stand-in of the Windows build; it carries the launcher's icon and "
               "manifest, the launcher itself is not built for Windows here\n",
               stderr);
    return 1;
}
