# The platform layer on its own (plain C++ and Win32, no Qt) and its test program: the build of
# the `windows` preset (mingw-w64). scripts/run-windows-tests.sh runs the tests under Wine.
file(GLOB UPDATER_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/Updater.Core/Platform/*.cpp ${PROJECT_SOURCE_DIR}/Updater.Core/Platform/*.h)
add_library(UpdaterPlatform STATIC ${UPDATER_PLATFORM_SOURCES}
  ${PROJECT_SOURCE_DIR}/Updater.Core/Common/TypeName.cpp)
target_include_directories(UpdaterPlatform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(UpdaterPlatform PUBLIC ${UPDATER_WIN32_LIBRARIES})

if(LAUNCHER_BUILD_TESTS)
  # GoogleTest from the sources Debian ships (package googletest); libgtest-dev has Linux binaries only.
  set(LAUNCHER_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${LAUNCHER_GOOGLETEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL SYSTEM)

  file(GLOB_RECURSE UPDATER_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/Updater.Core/Platform/*.cpp)
  add_executable(UpdaterCorePlatformTests ${UPDATER_PLATFORM_TEST_SOURCES})
  target_include_directories(UpdaterCorePlatformTests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(UpdaterCorePlatformTests PRIVATE UpdaterPlatform GTest::gtest_main)

  add_executable(ShellStartProbe ${PROJECT_SOURCE_DIR}/tests/ShellStartProbe/ShellStartProbe.cpp)
  add_dependencies(UpdaterCorePlatformTests ShellStartProbe)
endif()
