# What an Apple build is made for, before project() looks at the compiler:
# macOS 13 and later, on Apple silicon and on Intel in one universal binary.
# Every library linked in must then hold both too (docs/building.md, "Building on macOS");
# -DCMAKE_OSX_ARCHITECTURES=arm64 builds for one. A toolchain file that aims
# at macOS from elsewhere sets its own; where it sets no deployment target,
# apple_settings.cmake sets this one. Nothing here for other systems.
set(TESSAVIN_OLDEST_MACOS "13.0")
if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Darwin" AND NOT CMAKE_TOOLCHAIN_FILE)
  set(CMAKE_OSX_DEPLOYMENT_TARGET "${TESSAVIN_OLDEST_MACOS}" CACHE STRING "Oldest macOS the programs run on")
  set(CMAKE_OSX_ARCHITECTURES "arm64;x86_64" CACHE STRING "Processors the programs are built for")
endif()
