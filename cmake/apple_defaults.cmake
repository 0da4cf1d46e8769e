# What an Apple build is made for, before project() looks at the compiler:
# macOS 13 and later, on Apple silicon and on Intel in one universal binary.
# Every library linked in must then hold both too (see packaging/macos/README.md);
# -DCMAKE_OSX_ARCHITECTURES=arm64 builds for one. Nothing here for other systems.
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin" OR (NOT CMAKE_SYSTEM_NAME AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Darwin"))
  set(CMAKE_OSX_DEPLOYMENT_TARGET "13.0" CACHE STRING "Oldest macOS the programs run on")
  set(CMAKE_OSX_ARCHITECTURES "arm64;x86_64" CACHE STRING "Processors the programs are built for")
  # The bundle carries libcrypto inside the host rather than beside it.
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
