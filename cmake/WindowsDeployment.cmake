# The folder a player receives: Launcher.exe with every DLL it loads beside it (Qt, libcurl, zlib,
# OpenSSL, the C++ runtime, ...), the Qt plugins it loads in their subfolders, and a qt.conf that
# points Qt at that folder only. The DLLs are found by reading the imports of the program and of
# each DLL and plugin in turn (cmake/DeployWindowsRuntime.cmake); what none of the search folders
# holds is a DLL of Windows itself. The folder's copies carry no debug information (the build's own
# programs in bin/ keep it).
#
#   cmake --build --preset windows --target LauncherFolder   ->   build/windows/Launcher/

set(LAUNCHER_FOLDER ${CMAKE_BINARY_DIR}/Launcher CACHE PATH "The player's folder of the Windows build")

find_program(LAUNCHER_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
find_program(LAUNCHER_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)

# Where the DLLs come from: the Windows libraries' prefixes, then the compiler's runtime.
get_target_property(_launcher_qtcore_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT _launcher_qtcore_dll)
  get_target_property(_launcher_qtcore_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(_launcher_qt_bin "${_launcher_qtcore_dll}" DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE _launcher_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
  OUTPUT_VARIABLE _launcher_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
set(LAUNCHER_DLL_SEARCH_PATH ${_launcher_qt_bin})
foreach(_prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND LAUNCHER_DLL_SEARCH_PATH ${_prefix}/bin)
endforeach()
foreach(_file IN ITEMS "${_launcher_libstdcxx}" "${_launcher_winpthread}")
  if(IS_ABSOLUTE "${_file}")
    get_filename_component(_dir "${_file}" DIRECTORY)
    list(APPEND LAUNCHER_DLL_SEARCH_PATH ${_dir})
  endif()
endforeach()
list(APPEND LAUNCHER_DLL_SEARCH_PATH /usr/x86_64-w64-mingw32/bin /usr/x86_64-w64-mingw32/lib)
list(REMOVE_DUPLICATES LAUNCHER_DLL_SEARCH_PATH)
set(LAUNCHER_DLL_SEARCH_PATH "${LAUNCHER_DLL_SEARCH_PATH}" CACHE STRING
  "Folders the Windows DLLs of the launcher and its tests come from" FORCE)

# The plugins the launcher loads: the Windows platform, TLS through Schannel, the ICO reader (the
# emblem) and the native style. Each as <type>/<file>.
set(_launcher_plugins)
foreach(_plugin IN ITEMS Qt6::QWindowsIntegrationPlugin Qt6::QSchannelBackendPlugin Qt6::QICOPlugin
                         Qt6::QWindowsVistaStylePlugin)
  if(NOT TARGET ${_plugin})
    message(FATAL_ERROR "The Qt plugin ${_plugin} is not in the Windows Qt build")
  endif()
  get_target_property(_location ${_plugin} IMPORTED_LOCATION_RELEASE)
  if(NOT _location)
    get_target_property(_location ${_plugin} IMPORTED_LOCATION)
  endif()
  get_filename_component(_type_dir "${_location}" DIRECTORY)
  get_filename_component(_type "${_type_dir}" NAME)
  list(APPEND _launcher_plugins "${_type}/${_location}")
endforeach()
string(REPLACE ";" "|" _launcher_plugins "${_launcher_plugins}")
string(REPLACE ";" "|" _launcher_search "${LAUNCHER_DLL_SEARCH_PATH}")

add_custom_target(LauncherFolder ALL
  COMMAND ${CMAKE_COMMAND}
    -DPROGRAMS=$<TARGET_FILE:Launcher>
    -DPLUGINS=${_launcher_plugins}
    -DSEARCH_PATH=${_launcher_search}
    -DDESTINATION=${LAUNCHER_FOLDER}
    -DOBJDUMP=${LAUNCHER_OBJDUMP}
    -DSTRIP=${LAUNCHER_STRIP}
    -P ${PROJECT_SOURCE_DIR}/cmake/DeployWindowsRuntime.cmake
  DEPENDS Launcher
  COMMENT "The player's folder ${LAUNCHER_FOLDER}" VERBATIM)
