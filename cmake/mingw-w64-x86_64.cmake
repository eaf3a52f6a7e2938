# Cross build for Windows x86-64 with Debian's mingw-w64 (the POSIX-thread variant, which has
# std::thread and std::mutex). Programs load the C++ runtime as DLLs (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1), as the Qt DLLs do, so one runtime serves the whole process.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The target's files: the toolchain's own, and every prefix of CMAKE_PREFIX_PATH (the libraries
# of scripts/build-windows-deps.sh), so find_package() finds them and never the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files only (never the build machine's /usr/lib/pkgconfig).
set(_launcher_pc_dirs)
foreach(_launcher_root IN LISTS CMAKE_FIND_ROOT_PATH)
  list(APPEND _launcher_pc_dirs "${_launcher_root}/lib/pkgconfig")
endforeach()
list(JOIN _launcher_pc_dirs ":" _launcher_pc_dirs)
set(ENV{PKG_CONFIG_LIBDIR} "${_launcher_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
